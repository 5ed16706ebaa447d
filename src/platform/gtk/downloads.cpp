#include "platform/gtk/downloads.hpp"

#include <gtk/gtk.h>

#include "platform/gtk/web_context.hpp"
#include "support/logging.hpp"

namespace tolvarium::gtk {
namespace {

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
