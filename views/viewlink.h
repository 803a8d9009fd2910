#pragma once

class TViewHost;

// The link check of the views that leave the link open between changes.
namespace ViewLink {

// Opens the link and starts a command sequence; when it cannot be opened the host leaves the
// view (the link's error event says why).
bool EnsureLink(TViewHost& host);
// Over USB every change checks the link; on a serial line only a closed port is reopened.
bool CheckLink(TViewHost& host);

} // namespace ViewLink
