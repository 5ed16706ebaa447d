#pragma once
// What this process and its web processes set up for drawing when the web views draw without the
// GPU (the "never" policy, the default). Nothing is then drawn through GL, yet by default GDK
// probes GLX as it opens the display and WebKit shows the web process's frames through its
// DMA-BUF renderer, which sets GL up in this process: together about 4.5 MB of the GL driver's
// memory. GDK_GL=disable and WEBKIT_DISABLE_DMABUF_RENDERER=1 (the libraries' own variables)
// leave both out, and the frames come through shared memory instead. Under "always" or
// "on-demand" that renderer is what brings composited frames to the window, so nothing is set.
// A value someone set is left as it is.

#include <webkit2/webkit2.h>

namespace tolvarium::gtk {

inline constexpr const char* kGdkGlVariable = "GDK_GL";
inline constexpr const char* kDmabufRendererVariable = "WEBKIT_DISABLE_DMABUF_RENDERER";

// Sets both variables for this process and the web processes it starts when `policy` is
// "never". Changes the environment: call it before GTK opens the display and before any other
// thread runs.
void choose_drawing_setup(WebKitHardwareAccelerationPolicy policy);

}  // namespace tolvarium::gtk
