#pragma once

namespace vexbolt {

class ImageHelper;

// Hears an avatar image, when a delegate is set: loaded after the picture was shown, or failed when
// the download or the load did not work.
class ImageDelegateHelper {
public:
    virtual ~ImageDelegateHelper() = default;
    virtual void imageHelperDidLoad(ImageHelper* helper) { (void)helper; }
    virtual void imageHelperDidFail(ImageHelper* helper) { (void)helper; }
};

} // namespace vexbolt
