#pragma once

namespace vexbolt {

class PopupLayer;

// Hears how a message dialog was closed. Called at the end of the dialog's closing animation; the
// dialog removes itself right after the call. Tell dialogs apart by the tag set before showing them.
class PopupLayerDelegate {
public:
    virtual ~PopupLayerDelegate() = default;
    // The cancel button closed the dialog.
    virtual void popupLayerDidExit(PopupLayer* popup) = 0;
    // The OK button closed the dialog.
    virtual void popupLayerDidOKClick(PopupLayer* popup) = 0;
};

} // namespace vexbolt
