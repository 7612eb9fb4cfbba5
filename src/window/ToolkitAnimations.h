#pragma once

// Where the toolkit animates (GTK 3), its theme fades a control over 200 ms
// when a run greys it or makes it active again, and the log glides to its
// end as lines come; the window is laid out and drawn anew at every frame
// meanwhile, for longer than a short split takes. The window shows every
// change at once instead: the process's animations are turned off.
void StopToolkitAnimations();
// Whether the toolkit still animates changes; never where it has no
// animations of its own to turn off.
bool ToolkitAnimates();
