#include "platform/gtk/icon_loader.hpp"

#include <algorithm>

#include "platform/config/embedded_assets.hpp"

namespace tolvarium::gtk {
namespace {

// Asks the decoder for the final size up front, so the full-size image is never held.
void fit_icon_side(GdkPixbufLoader* loader, int width, int height, gpointer) {
    const int side = std::max(width, height);
    if (side <= kMaxIconSide) return;
    gdk_pixbuf_loader_set_size(loader, std::max(1, width * kMaxIconSide / side), std::max(1, height * kMaxIconSide / side));
}

GObjectPtr<GdkPixbuf> decode(const guchar* data, gsize size) {
    GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(fit_icon_side), nullptr);
    if (!gdk_pixbuf_loader_write(loader.get(), data, size, nullptr)) {
        gdk_pixbuf_loader_close(loader.get(), nullptr);
        return {};
    }
    if (!gdk_pixbuf_loader_close(loader.get(), nullptr)) return {};
    return GObjectPtr<GdkPixbuf>::share(gdk_pixbuf_loader_get_pixbuf(loader.get()));
}

}  // namespace

GObjectPtr<GdkPixbuf> load_icon(const Icon& icon) {
    if (icon.source.empty()) return {};
    if (auto asset = resolve_asset(icon.source); asset && asset->content_type.starts_with("image/")) {
        if (auto pixbuf = decode(reinterpret_cast<const guchar*>(asset->body.data()), asset->body.size())) return pixbuf;
    }
    gchar* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(icon.source.c_str(), &contents, &length, nullptr)) return {};
    auto pixbuf = decode(reinterpret_cast<const guchar*>(contents), length);
    g_free(contents);
    return pixbuf;
}

}  // namespace tolvarium::gtk
