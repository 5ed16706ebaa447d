#include "platform/gtk/icon_loader.hpp"

#include "lib/config/embedded_assets.hpp"

namespace tolvarium::gtk {

GObjectPtr<GdkPixbuf> load_icon(const Icon& icon) {
    if (icon.source.empty()) return {};
    if (auto asset = resolve_asset(icon.source); asset && asset->content_type.starts_with("image/")) {
        GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
        GObjectPtr<GdkPixbuf> pixbuf;
        if (gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(asset->body.data()),
                                    asset->body.size(), nullptr) &&
            gdk_pixbuf_loader_close(loader.get(), nullptr)) {
            pixbuf = GObjectPtr<GdkPixbuf>::share(gdk_pixbuf_loader_get_pixbuf(loader.get()));
        } else {
            gdk_pixbuf_loader_close(loader.get(), nullptr);
        }
        if (pixbuf) return pixbuf;
    }
    return GObjectPtr<GdkPixbuf>(gdk_pixbuf_new_from_file(icon.source.c_str(), nullptr));
}

}  // namespace tolvarium::gtk
