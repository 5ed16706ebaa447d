#include "platform/gtk/icon_loader.hpp"

#include "lib/config/embedded_assets.hpp"

namespace tolvarium::gtk {

GdkPixbuf* load_icon(const Icon& icon) {
    if (icon.source.empty()) return nullptr;
    if (auto asset = resolve_asset(icon.source); asset && asset->content_type.starts_with("image/")) {
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
        GdkPixbuf* pixbuf = nullptr;
        if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(asset->body.data()), asset->body.size(),
                                    nullptr) &&
            gdk_pixbuf_loader_close(loader, nullptr)) {
            pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
            if (pixbuf != nullptr) g_object_ref(pixbuf);
        } else {
            gdk_pixbuf_loader_close(loader, nullptr);
        }
        g_object_unref(loader);
        if (pixbuf != nullptr) return pixbuf;
    }
    return gdk_pixbuf_new_from_file(icon.source.c_str(), nullptr);
}

}  // namespace tolvarium::gtk
