#include "cloud/oauth/callback_pages.hpp"

// The product's icon on the maker's media host, for the browser's tab; the page reads the same
// without it (offline, or blocked).
#define TOLVARIUM_PRODUCT_ICON_URL "https://tolvarium.com/media/tolvarium-icon.png"

// Both pages share one look; only the mark, the heading and the line differ.
#define TOLVARIUM_OAUTH_PAGE(ICON, HEADING, TEXT)                                                          \
    "<!DOCTYPE html>\n"                                                                                     \
    "<html lang=\"es\">\n"                                                                                  \
    "<head>\n"                                                                                              \
    "<meta charset=\"utf-8\">\n"                                                                            \
    "<link rel=\"icon\" type=\"image/png\" href=\"" TOLVARIUM_PRODUCT_ICON_URL "\">\n"                        \
    "<title>Tolvarium</title>\n"                                                                            \
    "<style>\n"                                                                                             \
    "* { box-sizing: border-box; margin: 0; padding: 0; }\n"                                                \
    "body { font-family: -apple-system, BlinkMacSystemFont, 'Segoe UI', sans-serif; display: flex;"         \
    " align-items: center; justify-content: center; min-height: 100vh; background: #24273a; color: #cad3f5; }\n" \
    ".card { text-align: center; padding: 40px 32px; }\n"                                                   \
    ".icon { font-size: 52px; margin-bottom: 16px; }\n"                                                     \
    "h2 { font-size: 20px; font-weight: 600; margin-bottom: 8px; }\n"                                       \
    "p { color: #6e738d; font-size: 14px; }\n"                                                              \
    "</style>\n"                                                                                            \
    "</head>\n"                                                                                             \
    "<body>\n"                                                                                              \
    "<div class=\"card\">\n"                                                                                \
    "<div class=\"icon\">" ICON "</div>\n"                                                                  \
    "<h2>" HEADING "</h2>\n"                                                                                \
    "<p>" TEXT "</p>\n"                                                                                     \
    "</div>\n"                                                                                              \
    "</body>\n"                                                                                             \
    "</html>\n"

namespace tolvarium {

const std::string_view kOAuthDonePage =
    TOLVARIUM_OAUTH_PAGE("✓", "Autenticación completada", "Puedes cerrar esta pestaña y volver a Tolvarium.");

const std::string_view kOAuthRefusedPage =
    TOLVARIUM_OAUTH_PAGE("✕", "Enlace no válido",
                         "Esta respuesta no corresponde al inicio de sesión en curso. Vuelve a Tolvarium e "
                         "inténtalo de nuevo.");

}  // namespace tolvarium

#undef TOLVARIUM_OAUTH_PAGE
#undef TOLVARIUM_PRODUCT_ICON_URL
