// The reference the desktop program is measured against: one GTK window holding one WebKitGTK
// view with the library's defaults (its own web context, process model and settings) but for the
// hardware acceleration policy, showing a one-line page.
//
//   bare_web_view [never|always|on-demand [FOOTPRINT_CHECK_SECONDS]]     (default: never)
//
// FOOTPRINT_CHECK_SECONDS sets how often its web process measures its own footprint (the
// library's default is 30 s), for a reference that checks as seldom as the desktop program.
//
// It writes "first frame drawn" on standard error at the view's first draw after its page was
// committed, the same line at the same moment as the desktop program, and runs until killed.

#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <webkit2/webkit2.h>

static gboolean g_committed = FALSE;
static gboolean g_drawn = FALSE;

static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    (void)view;
    (void)data;
    if (event == WEBKIT_LOAD_COMMITTED) g_committed = TRUE;
}

static gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
    (void)widget;
    (void)cr;
    (void)data;
    if (g_committed && !g_drawn) {
        g_drawn = TRUE;
        fprintf(stderr, "first frame drawn\n");
        fflush(stderr);
    }
    return FALSE;
}

static gboolean parse_policy(const char* text, WebKitHardwareAccelerationPolicy* policy) {
    if (strcmp(text, "never") == 0) {
        *policy = WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
    } else if (strcmp(text, "always") == 0) {
        *policy = WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
    } else if (strcmp(text, "on-demand") == 0) {
        *policy = WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND;
    } else {
        return FALSE;
    }
    return TRUE;
}

int main(int argc, char** argv) {
    WebKitHardwareAccelerationPolicy policy = WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
    double check_seconds = 0;
    if (argc > 3 || (argc >= 2 && !parse_policy(argv[1], &policy)) ||
        (argc == 3 && !((check_seconds = strtod(argv[2], NULL)) > 0))) {
        fprintf(stderr, "usage: bare_web_view [never|always|on-demand [FOOTPRINT_CHECK_SECONDS]]\n");
        return 2;
    }
    if (!gtk_init_check(&argc, &argv)) {
        fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Bare web view");
    gtk_window_set_default_size(GTK_WINDOW(window), 1100, 700);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

    GtkWidget* view;
    if (check_seconds > 0) {
        WebKitMemoryPressureSettings* memory = webkit_memory_pressure_settings_new();
        webkit_memory_pressure_settings_set_poll_interval(memory, check_seconds);
        WebKitWebContext* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", memory, NULL));
        webkit_memory_pressure_settings_free(memory);
        view = webkit_web_view_new_with_context(context);
    } else {
        view = webkit_web_view_new();
    }
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)), policy);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
    g_signal_connect_after(view, "draw", G_CALLBACK(on_draw), NULL);
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<!doctype html><p>A bare web view.</p>", NULL);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
