// What assistive technology makes of the popup: an alert whose name is the
// text shown. The popup announces each text with EVENT_SYSTEM_ALERT and
// answers WM_GETOBJECT for its client area with such an object, so a screen
// reader reads the text while the focus stays where the user works.
#pragma once

#include <windows.h>

#include <string>

namespace popup_accessible {

// Raises EVENT_SYSTEM_ALERT for the client object of hWnd.
void Announce(HWND hWnd);

// The answer to WM_GETOBJECT: for the client object an accessible object of
// role ROLE_SYSTEM_ALERT named text (the system's own client object answers
// everything else about the window); 0, so the system answers, for any other
// object or when the object cannot be handed over.
LRESULT Answer(HWND hWnd, WPARAM wParam, LPARAM objectId, const std::wstring& text);

}  // namespace popup_accessible
