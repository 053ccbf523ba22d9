#pragma once
// The platform's own font set: the system face (simplified-Chinese sans, with
// its monospace kin) and DejaVu Sans and Sans Mono, found through the system's
// font caches. A phone's platform ships a fixed set of fonts; so does this one,
// which keeps text the same on every machine and spares each start reading the
// whole desktop font configuration and sorting every installed font.

namespace platform::render {

// Makes the platform's font set fontconfig's configuration for the process,
// once. Text layout and SVG drawing call it before their first use of fonts,
// so that no font map ever loads the desktop's configuration. A machine
// without the system face keeps the desktop's.
void usePlatformFonts();

}  // namespace platform::render
