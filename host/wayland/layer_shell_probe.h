#pragma once

namespace quib {

// Whether the compositor of WAYLAND_DISPLAY offers the layer-shell protocol (wlroots desktops
// such as sway and Hyprland, KDE Plasma; not GNOME). Asked on a connection of its own, before
// the toolkit picks its platform; false without a compositor or when it does not answer soon.
bool compositorOffersLayerShell();

} // namespace quib
