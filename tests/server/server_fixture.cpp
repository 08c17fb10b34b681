/*
 * Gives the server tests a running GameServer with its own data folder and database. A
 * ServerUnderTest completes its configuration first (data folder, database URL, log callback),
 * then restart() starts the server and connects an HTTP client to the port that start() returned.
 * The PostgreSQL databases come from one cluster per process, started on first use and stopped by
 * a gtest environment after the last test. post() encodes the JSON and remembers the secret of a
 * successful registration, so a player has to be registered before insertPoint() can send that
 * secret.
 */
#include "server_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <rapidjson/document.h>

#include <libpq-fe.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "codec/PayloadCodec.h"

namespace vexbolt::test {

namespace fs = std::filesystem;

// std::system returns a wait status, not an exit code: exit code 1 arrives as 256 and is unpacked
// to 1 here. A shell that was killed or could not be started gives -1, which callers testing for 0
// also take as failure.
int runCommand(const std::string& command) {
    const int rc = std::system(command.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

namespace {

// initdb and pg_ctl refuse to run as root, hence the change of user. The prefix covers the program
// only: redirections in the command are opened by the calling shell.
std::string asPostgres(const std::string& command) {
    return geteuid() == 0 ? "runuser -u postgres -- " + command : command;
}

// The newest installed server's bin folder, or empty.
std::string postgresBin() {
    std::string best;
    std::error_code ec;
    // With an error code, a missing folder yields an empty range instead of an exception, so the
    // result stays empty and callers read that as not installed.
    for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec)) {
        const fs::path bin = entry.path() / "bin";
        if (fs::exists(bin / "initdb") && fs::exists(bin / "pg_ctl") && bin.string() > best) {
            best = bin.string();
        }
    }
    return best;
}

// The tried flag tells a cluster that was never attempted from one that failed; both have a null
// pointer.
struct ClusterHolder {
    std::unique_ptr<PostgresCluster> cluster;
    std::string whyNot;
    bool tried = false;
};

// A function-local static is built on the first call, so it does not depend on the order in which
// globals are initialized.
ClusterHolder& holder() {
    static ClusterHolder h;
    return h;
}

// Stops the cluster when the test program ends.
class ClusterEnvironment : public ::testing::Environment {
public:
    void TearDown() override { holder().cluster.reset(); }
};
// The pointer exists to make the registration run before main; gtest owns the environment and
// deletes it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ClusterEnvironment);

} // namespace

PostgresCluster* PostgresCluster::shared(std::string* whyNot) {
    ClusterHolder& h = holder();
    if (!h.tried) {
        // Set before the attempt, so a failed start is not repeated: later calls get null and the
        // stored reason at once.
        h.tried = true;
        std::unique_ptr<PostgresCluster> c(new PostgresCluster());
        if (c->start(&h.whyNot)) {
            h.cluster = std::move(c);
        }
    }
    *whyNot = h.whyNot;
    return h.cluster.get();
}

bool PostgresCluster::start(std::string* whyNot) {
    bin_ = postgresBin();
    if (bin_.empty()) {
        *whyNot = "PostgreSQL is not installed (no /usr/lib/postgresql/*/bin/initdb)";
        return false;
    }
    // mkdtemp overwrites the X characters in place, so it needs a writable buffer, and dir_ is set
    // only after it has succeeded.
    std::string templ = (fs::temp_directory_path() / "vexbolt-pg-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) {
        *whyNot = "cannot make a temporary folder";
        return false;
    }
    dir_ = templ;
    // mkdtemp makes the folder accessible to its owner alone, so without the chown the postgres
    // user could not create the data folder inside it.
    if (geteuid() == 0) {
        runCommand("chown postgres " + dir_);
    }
    // Stays within 20000 to 39999; process 45123 gets 25123. With TCP turned off, the number
    // merely becomes part of the socket's file name.
    port_ = 20000 + static_cast<int>(getpid() % 20000);
    const std::string data = dir_ + "/data";
    if (runCommand(asPostgres(bin_ + "/initdb -A trust -U postgres -D " + data + " >" + dir_ +
                              "/initdb.log 2>&1")) != 0) {
        *whyNot = "initdb failed (see " + dir_ + "/initdb.log)";
        return false;
    }
    // The empty listen_addresses turns TCP off and -k puts the socket in the private folder.
    // Durability is given up for speed because the data is deleted anyway, and the connection
    // limit is shared by all servers the process runs on this cluster.
    const std::string options = "-c listen_addresses='' -k " + dir_ + " -p " + std::to_string(port_) +
                                " -c fsync=off -c max_connections=200";
    // The -w flag makes pg_ctl wait until the server accepts connections, so createDatabase() can
    // connect straight away.
    if (runCommand(asPostgres(bin_ + "/pg_ctl -D " + data + " -l " + dir_ + "/server.log -w -o \"" + options +
                              "\" start >/dev/null 2>&1")) != 0) {
        *whyNot = "pg_ctl start failed (see " + dir_ + "/server.log)";
        return false;
    }
    return true;
}

PostgresCluster::~PostgresCluster() {
    if (!dir_.empty()) {
        // An immediate stop skips the final checkpoint, which is fine for data about to be
        // deleted; -w keeps the folder in place until the server has gone.
        runCommand(asPostgres(bin_ + "/pg_ctl -D " + dir_ + "/data -m immediate -w stop >/dev/null 2>&1"));
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
}

std::string PostgresCluster::createDatabase() {
    // Guards the counter, so concurrent callers get different names: vexbolt_1, vexbolt_2 and so
    // on.
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string name = "vexbolt_" + std::to_string(++databases_);
    const std::string admin =
        "host=" + dir_ + " port=" + std::to_string(port_) + " user=postgres dbname=postgres";
    PGconn* c = PQconnectdb(admin.c_str());
    PGresult* r = PQexec(c, ("CREATE DATABASE " + name).c_str());
    // A failed connection needs no check of its own: PQexec then gives a null or failed result,
    // and PQresultStatus reports null as a fatal error. Both handles are released before the throw
    // below.
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    PQfinish(c);
    if (!ok) {
        throw std::runtime_error("cannot create database " + name);
    }
    // The host is a folder path, so it goes into the query part and the place after the @ stays
    // empty.
    return "postgresql://postgres@/" + name + "?host=" + dir_ + "&port=" + std::to_string(port_);
}

std::string backendUnavailable(const std::string& backend) {
    return backend == "postgresql" && postgresBin().empty() ? "the postgresql package is not installed" : "";
}

server::ServerConfig ServerUnderTest::baseConfig() {
    server::ServerConfig c;
    std::string error;
    if (!server::ServerConfig::loadGameKeys(std::string(VEXBOLT_SOURCE_DIR) + "/config/game.json", &c,
                                            &error)) {
        throw std::runtime_error(error);
    }
    c.port = 0;
    c.workers = 4;
    // Every test client writes from 127.0.0.1; the write limits' own tests turn them on.
    c.addressWritesPerMinute = 0;
    c.playerWritesPerMinute = 0;
    c.packagesDir = std::string(VEXBOLT_BINARY_DIR) + "/packages";
    return c;
}

ServerUnderTest::ServerUnderTest(const std::string& backend, server::ServerConfig config)
    : config_(std::move(config)) {
    // A caller's own data folder is kept; otherwise the files go into a folder that lives as long
    // as this object.
    if (config_.dataDir.empty()) {
        config_.dataDir = dir_.path();
    }
    if (backend == "postgresql") {
        std::string whyNot;
        PostgresCluster* cluster = PostgresCluster::shared(&whyNot);
        if (cluster == nullptr) {
            throw std::runtime_error(whyNot);
        }
        config_.databaseUrl = cluster->createDatabase();
    }
    // Must be in place before restart() hands config_ to the server. The lock is needed because
    // server threads append while a test reads through logLines().
    config_.log = [this](const std::string& line) {
        std::lock_guard<std::mutex> lock(logMutex_);
        log_.push_back(line);
    };
    restart();
}

ServerUnderTest::~ServerUnderTest() {
    client_.reset();
    server_.reset();
}

void ServerUnderTest::restart() {
    client_.reset();
    // The assignment destroys the previous server before start() runs, so two servers never have
    // the same data open. config_ is unchanged, so data and database carry over, but the port may
    // differ.
    server_ = std::make_unique<server::GameServer>();
    std::string error;
    port_ = server_->start(config_, &error);
    // A failed ASSERT leaves only this function: the constructor still completes, with no client,
    // so check ready() before sending anything.
    ASSERT_GT(port_, 0) << error;
    client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
    client_->set_keep_alive(true);
    client_->set_tcp_nodelay(true);
    client_->set_read_timeout(10, 0);
}

std::vector<std::string> ServerUnderTest::logLines() {
    std::lock_guard<std::mutex> lock(logMutex_);
    return log_;
}

httplib::Result ServerUnderTest::post(const std::string& path, const std::string& json, bool userKey) {
    auto r = postRaw(path, PayloadCodec::encodeBody(userKey ? config_.userKey : config_.serverKey, json));
    // A registration's secret is kept for the helpers that write as that player.
    if (r && r->status == 200 && path == "/minigame/user/insertuser") {
        rapidjson::Document request;
        rapidjson::Document answer;
        request.Parse(json.c_str());
        answer.Parse(r->body.c_str());
        // rapidjson asserts on a missing member or a wrong type, so both are checked before the
        // values are read. Registering the same id again replaces its secret.
        if (request.IsObject() && request.HasMember("userid") && request["userid"].IsString() &&
            answer.IsObject() && answer.HasMember("secret") && answer["secret"].IsString()) {
            secrets_[request["userid"].GetString()] = answer["secret"].GetString();
        }
    }
    return r;
}

httplib::Result ServerUnderTest::postRaw(const std::string& path, const std::string& body) {
    return client_->Post(path.c_str(), body, "application/x-www-form-urlencoded");
}

httplib::Result ServerUnderTest::get(const std::string& path) {
    return client_->Get(path.c_str());
}

std::string ServerUnderTest::avatarUrl(const std::string& id) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/avatars/" + id + ".png";
}

std::string ServerUnderTest::registerPlayer(const std::string& id, const std::string& name) {
    auto r =
        post("/minigame/user/insertuser", R"({"appid":"18","username":")" + name + R"(","avatar":")" +
                                              avatarUrl(id) + R"(","userid":")" + id + R"(","email":""})");
    // ASSERT macros work only in functions returning void, so a missing answer is recorded here
    // and handled by returning an empty secret. Name and id go into the JSON unescaped, so they
    // must not contain quotes or backslashes.
    EXPECT_TRUE(r);
    if (!r) {
        return {};
    }
    EXPECT_EQ(r->status, 200) << r->body;
    return secret(id);
}

std::string ServerUnderTest::secret(const std::string& id) const {
    auto it = secrets_.find(id);
    return it != secrets_.end() ? it->second : std::string();
}

void ServerUnderTest::insertPoint(const std::string& id, const std::string& type, int point) {
    // Enough letters and time for the score: the fewest letters its points need, at 1000 a minute.
    const int64_t letters = point / 1002 + 1;
    // 5000 points give 4 + 1 = 5 letters and 0.3 seconds. The Speed type ignores both and sends
    // 1500 letters in 60 seconds.
    const double seconds = static_cast<double>(letters) * 60.0 / 1000.0;
    auto r = post("/minigame/user/insertpoint",
                  R"({"appid":"18","userid":")" + id + R"(","point":")" + std::to_string(point) +
                      R"(","type":")" + type + R"(","secret":")" + secret(id) + R"(","letters":)" +
                      std::to_string(type == "Speed" ? 1500 : letters) + R"(,"seconds":)" +
                      std::to_string(type == "Speed" ? 60.0 : seconds) + "}");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
}

int connectTo(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Not an ASSERT, because the descriptor is returned in either case; the caller owns it and has
    // to close it.
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    return fd;
}

} // namespace vexbolt::test
