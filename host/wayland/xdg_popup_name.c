/* The layer shell's code names xdg-shell's popup interface for a request this program never
 * makes (popups of a layer surface). Only its name is needed, kept to this program. */
#include <wayland-util.h>

__attribute__((visibility("hidden"))) const struct wl_interface xdg_popup_interface = {"xdg_popup", 1, 0, NULL, 0, NULL};
