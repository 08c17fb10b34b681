#pragma once

#include <string>

#include "engine/http.h"
#include "engine/sprite.h"
#include "profile/ImageDelegateHelper.h"

namespace vexbolt {

// A sprite that shows a picture from a URL (an avatar): a placeholder at once, then the picture,
// downloaded once into the avatar cache under the writable folder, "images/<host>/<name>.<ext>",
// and read from there afterwards. A freshly downloaded picture fades in. Names come from the URL
// (UrlHelper); a host or name that could leave the cache folder (empty, ".", "..", separators)
// leaves the placeholder and neither fetches nor writes anything.
class ImageHelper : public engine::Sprite {
public:
    static constexpr const char* kPlaceholderFrame = "default_placeholder.png";
    static constexpr const char* kCacheFolder = "images/";
    static constexpr float kFadeInSeconds = 0.2f;

    static ImageHelper* create();

    // Width to scale the picture to once shown (none when not above 0); with `showPlaceholder`
    // the placeholder is shown now, scaled to that width.
    void setScaleAfterLoad(float size, bool showPlaceholder);
    // Works out the cache paths and shows the picture: from the cache, or after a download.
    void setImageUrl(const std::string& url);
    bool existedPath() const;
    // Starts the download; the sprite stays alive until its answer is handled.
    void getImageFromUrl();
    void onGetImageCompleted(const engine::HttpResponse& response);
    // Shows the file at the full path.
    void initImage();

    std::string getFileName() const { return fileName_; }
    // Cache path relative to the writable folder; empty when the URL gives no safe name.
    std::string getFilePath() const { return filePath_; }
    std::string getFullPath() const { return fullPath_; }
    bool isFromCache() const { return fromCache_; }
    virtual ImageDelegateHelper* getDelegate() const { return delegate_; }
    virtual void setDelegate(ImageDelegateHelper* delegate) { delegate_ = delegate; }

protected:
    ImageHelper() = default;

private:
    void scaleToTarget();

    ImageDelegateHelper* delegate_ = nullptr; // not owned
    bool fromCache_ = false;
    float targetSize_ = -1;
    std::string filePath_;
    std::string imageUrl_;
    std::string fullPath_;
    std::string cacheDirectory_;
    std::string host_;
    std::string fileName_;
    std::string extension_;
    std::string writablePath_;
};

} // namespace vexbolt
