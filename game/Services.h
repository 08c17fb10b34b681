#pragma once

#include <memory>
#include <string_view>
#include <utility>

namespace engine {
class Dictionary;
class HttpClient;
} // namespace engine

namespace vexbolt {

class AdsManager;
class CheckNetwork;
class DailyChallenge;
class GameScoreManager;
class InAppPurchaseManager;
class InAppStore;
class ModelManager;
class NativeBridge;
class ObjectManager;
class SoundManager;
class UserManager;
struct DamagedRecordsNotes;
struct GameSettings;
struct ProfileEnvironmentState;

// Owns one object of a type this header only names. How to end it is chosen where the object is
// made (a delete, or a release for a reference-counted one), so the owner of an `Owned` needs no
// more than the forward declaration.
template <typename T> class Owned {
public:
    Owned() = default;
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    Owned(Owned&& other) noexcept : object_(std::exchange(other.object_, nullptr)), end_(other.end_) {}
    Owned& operator=(Owned&& other) noexcept {
        if (this != &other) {
            reset();
            object_ = std::exchange(other.object_, nullptr);
            end_ = other.end_;
        }
        return *this;
    }
    ~Owned() { reset(); }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }

    // Ends what was held, then holds a new T made from `args` (deleted when it is dropped).
    template <typename... Args> T& emplace(Args&&... args) {
        reset();
        object_ = std::make_unique<T>(std::forward<Args>(args)...).release();
        end_ = [](T* object) { std::unique_ptr<T> last(object); };
        return *object_;
    }
    // The object held; when there is none, a new T made from `args` first.
    template <typename... Args> T& orEmplace(Args&&... args) {
        return object_ != nullptr ? *object_ : emplace(std::forward<Args>(args)...);
    }
    // Holds a reference of a reference-counted object (retained here, released when dropped).
    T& hold(T* object) {
        object->retain();
        reset();
        object_ = object;
        end_ = [](T* held) { held->release(); };
        return *object_;
    }
    // Ends the object. The slot is empty before its destructor runs, so nothing that destructor
    // reaches finds a half-destroyed object here.
    void reset() {
        if (T* object = std::exchange(object_, nullptr)) {
            end_(object);
        }
    }

private:
    T* object_ = nullptr;
    void (*end_)(T*) = nullptr;
};

// Everything of the game that lives for a whole run: the profile and its score books, the content
// catalogue and the object cache, the provisioned settings, the sound switches, the host bridge,
// the in-app store, the ads rules, the reachability probe, the daily challenge, the notes of
// damaged records, the profile's clock and game server, and the HTTP client the game talks over.
//
// A host (the desktop program, the browser page) builds one for its run and installs it as the
// current set (`InstalledServices` in the shell does both); a test installs a fresh one per test.
// The accessors the game's classes are known by (`UserManager::getInstance()`,
// `SoundManager::sharedManager()`, ...) return members of the current set; code that is handed a
// `Services&` takes what it needs from it instead. Each member is made on first use, by its own
// accessor below (defined beside its type), so a set costs nothing until it is used.
//
// The engine's own process-wide objects (stage, file paths, atlases, textures, audio, the
// notification bus, the settings store, the HTTP worker) stay the engine's: the engine knows
// nothing of the game.
class Services {
public:
    Services();
    // `clear`.
    ~Services();
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

    // The installed set; when none is (a tool, a benchmark, a fuzz target), one set for the whole
    // process, made on first use and kept until the process ends.
    static Services& current();
    // Makes `services` (not owned; null: the process's own set) the current set and returns the
    // one installed before (null for the process's own).
    static Services* install(Services* services);
    // True when `services` is the installed set.
    static bool isInstalled(const Services* services);

    UserManager& profile();
    // The score book of a ranking type name ("Survey", "TimeAttack", ...); never null.
    GameScoreManager& scoreBook(std::string_view name);
    ModelManager& catalogue();
    ObjectManager& objects();
    SoundManager& sound();
    NativeBridge& bridge();
    AdsManager& ads();
    // The store manager, started over the installed platform store on first use.
    InAppPurchaseManager& purchases();
    CheckNetwork& network();
    DailyChallenge& daily();
    // The provisioned settings: the installed ones, or those of the resource root loaded on the
    // first call; null (after one log line) when they do not load.
    const GameSettings* settings();
    // The client the game's requests go through: the engine's unless a host gave another.
    engine::HttpClient& http();

    // Ends every member, users before what they use: the store manager, the host bridge (its
    // callbacks hold screens and managers), the ads rules, the probe, the profile and its score
    // books, the daily challenge, the damage notes, the catalogue, the object cache, the sound
    // switches, the settings, then the profile's clock and server.
    void clear();

    // The members as held. The accessors above fill them; start-up code and tests may reach in
    // (a test that restarts the profile ends `profile` and `scoreBooks`).
    struct Slots {
        Owned<GameSettings> settings;
        // `settings` was looked for (loaded or not): it is not looked for again.
        bool settingsLooked = false;
        Owned<ProfileEnvironmentState> environment;
        Owned<DamagedRecordsNotes> damaged;
        Owned<NativeBridge> bridge;
        Owned<SoundManager> sound;
        Owned<ModelManager> catalogue;
        Owned<ObjectManager> objects;
        // Score books by name (GameScoreManager).
        Owned<engine::Dictionary> scoreBooks;
        Owned<UserManager> profile;
        Owned<DailyChallenge> daily;
        Owned<CheckNetwork> network;
        Owned<AdsManager> ads;
        // The platform store the host installed (not owned), and the manager started over it.
        InAppStore* inAppStore = nullptr;
        Owned<InAppPurchaseManager> purchases;
        // The content is set up in this run (see shell/ContentSetup.h).
        bool contentReady = false;
        // Not owned; null: the engine's client.
        engine::HttpClient* http = nullptr;
    };
    Slots slots;
};

} // namespace vexbolt
