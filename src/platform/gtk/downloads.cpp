#include "platform/gtk/downloads.hpp"

#include <gtk/gtk.h>
#include <sys/stat.h>

#include <cerrno>

#include <string>

#include "platform/gtk/web_context.hpp"
#include "support/logging.hpp"

namespace tolvarium::gtk {
namespace {

// The local path of a download destination, which WebKit gives as a file URI or a path.
std::string destination_path(const char* destination) {
    if (destination == nullptr) return {};
    if (gchar* path = g_filename_from_uri(destination, nullptr, nullptr)) {
        std::string out = path;
        g_free(path);
        return out;
    }
    return destination;
}

// The pages save secrets this way (recovery codes that give back the master password, exports in
// clear): the file, and the partial file WebKit writes first, are made readable by the user
// alone as soon as they exist, before the data is written, and again once the download ends.
void restrict_to_owner(const char* destination) {
    const std::string path = destination_path(destination);
    if (path.empty()) return;
    for (const std::string& candidate : {path, path + ".wkdownload"}) {
        if (::chmod(candidate.c_str(), S_IRUSR | S_IWUSR) != 0 && candidate == path && errno != ENOENT) {
            module_logger("platform")->warn("download {} keeps its permissions: {}", path, g_strerror(errno));
        }
    }
}

// Runs on the UI thread inside the download's signal; the dialog's own loop keeps the window
// responsive meanwhile.
gboolean on_decide_destination(WebKitDownload* download, gchar* suggested_filename, gpointer) {
    GtkWidget* chooser = gtk_file_chooser_dialog_new("Guardar archivo", nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancelar",
                                                     GTK_RESPONSE_CANCEL, "_Guardar", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* file_chooser = GTK_FILE_CHOOSER(chooser);
    gtk_file_chooser_set_do_overwrite_confirmation(file_chooser, TRUE);
    if (const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) {
        gtk_file_chooser_set_current_folder(file_chooser, downloads);
    }
    if (suggested_filename != nullptr) gtk_file_chooser_set_current_name(file_chooser, suggested_filename);
    gchar* uri = nullptr;
    if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) uri = gtk_file_chooser_get_uri(file_chooser);
    gtk_widget_destroy(chooser);
    if (uri == nullptr) {
        webkit_download_cancel(download);
        return TRUE;
    }
    webkit_download_set_allow_overwrite(download, TRUE);  // the dialog already asked
    webkit_download_set_destination(download, uri);
    g_free(uri);
    return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
    g_signal_connect(download, "created-destination", G_CALLBACK(+[](WebKitDownload*, gchar* destination, gpointer) {
        restrict_to_owner(destination);
    }), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(+[](WebKitDownload* finished, gpointer) {
        restrict_to_owner(webkit_download_get_destination(finished));
    }), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(+[](WebKitDownload*, GError* error, gpointer) {
        module_logger("platform")->warn("download failed: {}", error != nullptr ? error->message : "unknown");
    }), nullptr);
}

}  // namespace

bool is_app_blob_uri(std::string_view uri) {
    constexpr std::string_view kBlob = "blob:";
    return uri.starts_with(kBlob) && is_app_uri(uri.substr(kBlob.size()));
}

void ask_download_destinations(WebKitWebContext* context) {
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace tolvarium::gtk
