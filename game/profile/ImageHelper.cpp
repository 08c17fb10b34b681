#include "profile/ImageHelper.h"

#include "engine/action.h"
#include "engine/files.h"
#include "engine/image.h"
#include "engine/log.h"
#include "profile/UrlHelper.h"

namespace vexbolt {

namespace {

// An empty `part` counts as no match, although find would report it at position 0. A provider host
// missing from the settings is "", and without this test it would claim every URL.
bool contains(const std::string& text, const std::string& part) {
    return !part.empty() && text.find(part) != std::string::npos;
}

// Keeps the body when it decodes as a picture. It is written as it came, through a temporary file
// of an unguessable name created exclusively in the cache folder and renamed into place, so the
// cache never holds half a picture and no planted link is followed.
bool saveDownloadedImage(const std::string& body, const std::string& folder, const std::string& name) {
    engine::AutoreleasePool::Scope pool;
    if (engine::Image::createFromData(reinterpret_cast<const unsigned char*>(body.data()), body.size(),
                                      name) == nullptr) {
        return false;
    }
    return engine::Files::writeFileAtomically(folder + name, body);
}

} // namespace

ImageHelper* ImageHelper::create() {
    auto* helper = new ImageHelper();
    return engine::createWithInit(helper, helper->init());
}

void ImageHelper::setScaleAfterLoad(float size, bool showPlaceholder) {
    targetSize_ = size;
    if (showPlaceholder) {
        if (!initWithFrameName(kPlaceholderFrame)) {
            engine::logWarning(engine::joinText("avatar: no frame ", kPlaceholderFrame));
        }
        scaleToTarget();
    }
}

void ImageHelper::scaleToTarget() {
    const float width = getContentSize().width;
    // A width of 0 would divide by zero, and a target of 0 or less means no scaling. A target of
    // 80 on a picture 160 wide gives a scale of 0.5.
    if (targetSize_ > 0 && width > 0) {
        setScale(targetSize_ / width);
    }
}

void ImageHelper::setImageUrl(const std::string& url) {
    imageUrl_ = url;
    host_ = UrlHelper::getUrlHostName(url);
    cacheDirectory_ = std::string(kCacheFolder) + host_ + "/";
    const std::string graph = UrlHelper::getUrlHostName(UrlHelper::facebookGraphBase());
    const std::string google = UrlHelper::getUrlHostName(UrlHelper::googleContentHost());
    // The host alone does not decide: the URL must also yield a name under the configured base.
    // One that matches the host but gives no name falls through to the generic rule below.
    if (contains(host_, graph) && !UrlHelper::getUrlNameFaceBook(url).empty()) {
        fileName_ = UrlHelper::getUrlNameFaceBook(url);
        extension_ = UrlHelper::getUrlExtFaceBook();
    } else if (contains(host_, google) && !UrlHelper::getUrlNameGoogle(url).empty()) {
        fileName_ = UrlHelper::getUrlNameGoogle(url);
        extension_ = UrlHelper::getUrlExtGoogle();
    } else {
        fileName_ = UrlHelper::getUrlNameZing(url);
        extension_ = UrlHelper::getUrlExtZing(url);
    }
    // The picture is encoded again when saved, so "face.gif" can be cached as "face.png". The
    // comparison is case-sensitive, so "JPG" also turns into "png". Since just two values are
    // left, the extension needs no isSafeName check.
    if (extension_ != "jpg" && extension_ != "png") {
        extension_ = "png";
    }
    writablePath_ = engine::Files::instance().writablePath();
    if (!UrlHelper::isSafeName(host_) || !UrlHelper::isSafeName(fileName_)) {
        // Nothing from this URL may become a path: keep the placeholder.
        filePath_.clear();
        // An empty full path also stops an answer still on its way for an earlier URL from being
        // saved.
        fullPath_.clear();
        return;
    }
    filePath_ = cacheDirectory_ + fileName_ + "." + extension_;
    fullPath_ = writablePath_ + filePath_;
    if (existedPath()) {
        // Set before initImage, which reads it to decide whether to fade in.
        fromCache_ = true;
        initImage();
    } else {
        getImageFromUrl();
    }
}

bool ImageHelper::existedPath() const {
    return !fullPath_.empty() && engine::Files::fileExists(fullPath_);
}

void ImageHelper::getImageFromUrl() {
    engine::HttpRequest request;
    request.url = imageUrl_;
    // The callback holds a reference, so the sprite may be removed from the scene while the
    // download runs.
    engine::RefPtr<ImageHelper> self(this);
    engine::HttpClient::instance().send(std::move(request), [self](const engine::HttpResponse& response) {
        self->onGetImageCompleted(response);
    });
}

void ImageHelper::onGetImageCompleted(const engine::HttpResponse& response) {
    if (response.succeeded && response.status == 200 && !fullPath_.empty()) {
        // createDirectory makes one level at a time, so the parent folder has to come first.
        UrlHelper::createDirectory((writablePath_ + kCacheFolder).c_str());
        UrlHelper::createDirectory((writablePath_ + cacheDirectory_).c_str());
        if (saveDownloadedImage(response.body, writablePath_ + cacheDirectory_,
                                fileName_ + "." + extension_)) {
            // initImage reports to the delegate itself; returning here avoids a second report
            // below.
            initImage();
            return;
        }
        engine::logWarning("avatar: " + imageUrl_ + " is not a picture; nothing cached");
    }
    if (delegate_ != nullptr) {
        delegate_->imageHelperDidFail(this);
    }
}

void ImageHelper::initImage() {
    const bool loaded = !fullPath_.empty() && setTextureFile(fullPath_);
    if (loaded && !fromCache_) {
        // Hidden while the very short fade-out brings the opacity down, so the picture does not
        // flash at full strength before it fades in.
        setVisible(false);
        runAction(engine::Sequence::create({engine::FadeOut::create(0.001f),
                                            engine::CallFunc::create([this] { setVisible(true); }),
                                            engine::FadeIn::create(kFadeInSeconds)}));
    }
    // The picture is loaded by its full path. The cache folder is not added to the search paths:
    // names chosen by a server must never shadow the game's own files.
    scaleToTarget();
    // Told last, so the delegate finds the sprite with its final texture and scale.
    if (delegate_ != nullptr) {
        if (loaded) {
            delegate_->imageHelperDidLoad(this);
        } else {
            delegate_->imageHelperDidFail(this);
        }
    }
}

} // namespace vexbolt
