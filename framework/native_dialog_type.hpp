// Which native alert dialog is open, so that its answer can be routed. Value 1 is not used.
#pragma once

enum class NativeDialogType {
    EXITPAGE = 0,
    SHAREPOPUP = 2,
    RATEPOPUP = 3,
    UPDATEPOPUP = 4,
    WATCHVIDEO = 5,
    NONE = 6,
};
