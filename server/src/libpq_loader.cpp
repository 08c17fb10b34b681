// The PostgreSQL client library, loaded when a PostgreSQL database is first opened rather than
// with the program: the game embeds the server on SQLite and never needs it, and loading it (with
// what it pulls in) at every start costs time before main. The functions of libpq this program
// calls are defined here under their own names and forward to the library, opened on the first
// call; without the library a connection fails with a message that says so.
#include <dlfcn.h>
#include <libpq-fe.h>

#include <mutex>
#include <string>

namespace {

constexpr const char* kLibraryName = "libpq.so.5";

class Library {
public:
    static Library& instance() {
        static Library library;
        return library;
    }
    // The library's `name`, or null when the library or the name is missing.
    void* find(const char* name) const { return handle_ != nullptr ? ::dlsym(handle_, name) : nullptr; }
    // Why the library could not be loaded (empty once it is).
    const std::string& problem() const { return problem_; }

private:
    Library() : handle_(::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL)) {
        if (handle_ == nullptr) {
            const char* why = ::dlerror();
            problem_ = std::string("the PostgreSQL client library could not be loaded: ") +
                       (why != nullptr ? why : kLibraryName) + "\n";
        }
    }
    void* handle_;
    std::string problem_;
};

template <typename Function> Function resolve(const char* name) {
    return reinterpret_cast<Function>(Library::instance().find(name));
}

} // namespace

// Each forwarder resolves its function once; without it, it answers as libpq answers a missing
// connection or result (null, a bad status), so callers take their usual failure path.
#define VEXBOLT_PQ_CALL(name, fallback, ...)                                                                 \
    static const auto real = resolve<decltype(&name)>(#name);                                                \
    return real != nullptr ? real(__VA_ARGS__) : fallback

#define VEXBOLT_PQ_CALL_VOID(name, ...)                                                                      \
    static const auto real = resolve<decltype(&name)>(#name);                                                \
    if (real != nullptr) {                                                                                   \
        real(__VA_ARGS__);                                                                                   \
    }

extern "C" {

PGconn* PQconnectdb(const char* conninfo) {
    VEXBOLT_PQ_CALL(PQconnectdb, nullptr, conninfo);
}
void PQfinish(PGconn* conn) {
    VEXBOLT_PQ_CALL_VOID(PQfinish, conn);
}
ConnStatusType PQstatus(const PGconn* conn) {
    VEXBOLT_PQ_CALL(PQstatus, CONNECTION_BAD, conn);
}
PGTransactionStatusType PQtransactionStatus(const PGconn* conn) {
    VEXBOLT_PQ_CALL(PQtransactionStatus, PQTRANS_UNKNOWN, conn);
}
int PQserverVersion(const PGconn* conn) {
    VEXBOLT_PQ_CALL(PQserverVersion, 0, conn);
}
char* PQerrorMessage(const PGconn* conn) {
    // Without the library there is no connection: the message says why.
    VEXBOLT_PQ_CALL(PQerrorMessage, const_cast<char*>(Library::instance().problem().c_str()), conn);
}
PQnoticeProcessor PQsetNoticeProcessor(PGconn* conn, PQnoticeProcessor proc, void* arg) {
    VEXBOLT_PQ_CALL(PQsetNoticeProcessor, nullptr, conn, proc, arg);
}
PGPing PQping(const char* conninfo) {
    VEXBOLT_PQ_CALL(PQping, PQPING_NO_ATTEMPT, conninfo);
}

PGresult* PQexec(PGconn* conn, const char* query) {
    VEXBOLT_PQ_CALL(PQexec, nullptr, conn, query);
}
PGresult* PQexecParams(PGconn* conn, const char* command, int nParams, const Oid* paramTypes,
                       const char* const* paramValues, const int* paramLengths, const int* paramFormats,
                       int resultFormat) {
    VEXBOLT_PQ_CALL(PQexecParams, nullptr, conn, command, nParams, paramTypes, paramValues, paramLengths,
                    paramFormats, resultFormat);
}
PGresult* PQprepare(PGconn* conn, const char* stmtName, const char* query, int nParams,
                    const Oid* paramTypes) {
    VEXBOLT_PQ_CALL(PQprepare, nullptr, conn, stmtName, query, nParams, paramTypes);
}
PGresult* PQexecPrepared(PGconn* conn, const char* stmtName, int nParams, const char* const* paramValues,
                         const int* paramLengths, const int* paramFormats, int resultFormat) {
    VEXBOLT_PQ_CALL(PQexecPrepared, nullptr, conn, stmtName, nParams, paramValues, paramLengths, paramFormats,
                    resultFormat);
}

ExecStatusType PQresultStatus(const PGresult* res) {
    VEXBOLT_PQ_CALL(PQresultStatus, PGRES_FATAL_ERROR, res);
}
char* PQresultErrorMessage(const PGresult* res) {
    VEXBOLT_PQ_CALL(PQresultErrorMessage, const_cast<char*>(""), res);
}
char* PQresultErrorField(const PGresult* res, int fieldcode) {
    VEXBOLT_PQ_CALL(PQresultErrorField, nullptr, res, fieldcode);
}
int PQntuples(const PGresult* res) {
    VEXBOLT_PQ_CALL(PQntuples, 0, res);
}
int PQnfields(const PGresult* res) {
    VEXBOLT_PQ_CALL(PQnfields, 0, res);
}
char* PQfname(const PGresult* res, int field_num) {
    VEXBOLT_PQ_CALL(PQfname, nullptr, res, field_num);
}
char* PQcmdTuples(PGresult* res) {
    VEXBOLT_PQ_CALL(PQcmdTuples, const_cast<char*>(""), res);
}
char* PQgetvalue(const PGresult* res, int tup_num, int field_num) {
    VEXBOLT_PQ_CALL(PQgetvalue, nullptr, res, tup_num, field_num);
}
int PQgetlength(const PGresult* res, int tup_num, int field_num) {
    VEXBOLT_PQ_CALL(PQgetlength, 0, res, tup_num, field_num);
}
int PQgetisnull(const PGresult* res, int tup_num, int field_num) {
    VEXBOLT_PQ_CALL(PQgetisnull, 1, res, tup_num, field_num);
}
void PQclear(PGresult* res) {
    VEXBOLT_PQ_CALL_VOID(PQclear, res);
}

char* PQescapeLiteral(PGconn* conn, const char* str, size_t len) {
    VEXBOLT_PQ_CALL(PQescapeLiteral, nullptr, conn, str, len);
}
char* PQescapeIdentifier(PGconn* conn, const char* str, size_t len) {
    VEXBOLT_PQ_CALL(PQescapeIdentifier, nullptr, conn, str, len);
}
void PQfreemem(void* ptr) {
    VEXBOLT_PQ_CALL_VOID(PQfreemem, ptr);
}

} // extern "C"
