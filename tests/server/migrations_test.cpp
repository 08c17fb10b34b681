/*
 * Checks that database migrations lead to the same schema by different roads: SQLite against
 * PostgreSQL, and an older SQLite database against a fresh one. For the first, sqliteSchema() and
 * postgresSchema() read each database's own catalogue and write it as lines in one common wording,
 * so that two sets can be compared. What the dialects do differently for seq counters is taken out
 * by counters() and without() beforehand. For the second, the stored SQL text is compared
 * directly, and then old and new data are used through the storage interface.
 */
#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server_fixture.h"
#include "storage.h"
#include "test_paths.h"

using namespace vexbolt::server;

namespace {

// A schema as lines that read the same whichever backend made them: one per column (type,
// whether it may be null, its default, its place in the primary key), foreign key, index and
// sequence.
using Schema = std::set<std::string>;

std::string lower(std::string s) {
    // The parameter is an unsigned char because tolower is undefined for negative values, which a
    // plain char can hold.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

std::vector<std::vector<std::string>> sqliteRows(sqlite3* db, const std::string& sql) {
    std::vector<std::vector<std::string>> rows;
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sql;
    // When the statement does not prepare, s stays null: the failure is recorded, the loop is
    // skipped and finalizing null does nothing. The caller then gets no rows.
    while (s != nullptr && sqlite3_step(s) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(s); ++i) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
            // SQLite answers a null pointer for NULL, which becomes an empty string, as PQgetvalue
            // gives on the PostgreSQL side. The text is copied because the pointer is valid only
            // until the next step.
            row.emplace_back(text ? text : "");
        }
        rows.push_back(row);
    }
    sqlite3_finalize(s);
    return rows;
}

// The one place that words a column, so both readers must pass the same meaning: an empty default
// for none, and a key place counted from 1, or 0 outside the key. A non-null BIGINT seq in scores
// without either reads "column scores.seq bigint not null".
std::string column(const std::string& table, const std::string& name, const std::string& type, bool notNull,
                   const std::string& defaultValue, int keyPlace) {
    // A column of the primary key is never null, as PostgreSQL makes it; SQLite's declared text
    // keys accept a null, which the server never stores.
    return "column " + table + "." + name + " " + lower(type) + (notNull || keyPlace > 0 ? " not null" : "") +
           (defaultValue.empty() ? "" : " default " + defaultValue) +
           (keyPlace > 0 ? " key " + std::to_string(keyPlace) : "");
}

Schema sqliteSchema(const std::string& path) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    Schema out;
    // Leaves out SQLite's internal tables, which have no counterpart in PostgreSQL.
    for (const auto& t :
         sqliteRows(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                        "'sqlite_%'")) {
        const std::string& table = t[0];
        for (const auto& c : sqliteRows(db, "PRAGMA table_info(" + table + ")")) {
            out.insert(column(table, c[1], c[2], c[3] == "1", c[4], std::stoi(c[5])));
        }
        for (const auto& f : sqliteRows(db, "PRAGMA foreign_key_list(" + table + ")")) {
            // The row holds the referenced table in 2, the own column in 3 and the referenced
            // column in 4.
            out.insert("foreign key " + table + "." + f[3] + " -> " + f[2] + "." + f[4]);
        }
        for (const auto& i : sqliteRows(db, "PRAGMA index_list(" + table + ")")) {
            // Indexes that SQLite makes for a primary key are skipped, as the names ending in
            // _pkey are in postgresSchema(); the key is already part of the column lines.
            if (i[3] == "pk") {
                continue;
            }
            std::string columns;
            for (const auto& k : sqliteRows(db, "PRAGMA index_xinfo(" + i[1] + ")")) {
                // index_xinfo also lists the rowid that SQLite adds to an index. Field 5 is 1 only
                // for real key columns, so the rowid stays out of the line.
                if (k[5] == "1") {
                    columns += (columns.empty() ? "" : ", ") + k[2] + (k[3] == "1" ? " desc" : "");
                }
            }
            out.insert("index " + i[1] + " on " + table + " (" + columns + ")");
        }
    }
    sqlite3_close(db);
    return out;
}

std::vector<std::vector<std::string>> postgresRows(PGconn* c, const std::string& sql) {
    std::vector<std::vector<std::string>> rows;
    PGresult* r = PQexec(c, sql.c_str());
    EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << sql << ": " << PQerrorMessage(c);
    // A failed query has no tuples, so after the recorded failure the loop does not run, and the
    // result is still cleared.
    for (int i = 0; i < PQntuples(r); ++i) {
        std::vector<std::string> row;
        for (int j = 0; j < PQnfields(r); ++j) {
            row.emplace_back(PQgetvalue(r, i, j));
        }
        rows.push_back(row);
    }
    PQclear(r);
    return rows;
}

Schema postgresSchema(const std::string& url) {
    PGconn* c = PQconnectdb(url.c_str());
    EXPECT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
    Schema out;
    // PostgreSQL reports an empty text default as ''::text; removing the cast leaves '' as SQLite
    // shows it. The left join keeps columns outside the primary key, and coalesce turns their
    // missing place into 0.
    for (const auto& r : postgresRows(
             c, "SELECT c.table_name, c.column_name, c.data_type, c.is_nullable, "
                "coalesce(replace(c.column_default, '::text', ''), ''), coalesce(k.ordinal_position, 0) "
                "FROM information_schema.columns c LEFT JOIN (information_schema.key_column_usage k JOIN "
                "information_schema.table_constraints t ON t.constraint_name = k.constraint_name AND "
                "t.constraint_type = 'PRIMARY KEY') ON k.table_name = c.table_name AND k.column_name = "
                "c.column_name WHERE c.table_schema = 'public'")) {
        out.insert(column(r[0], r[1], r[2], r[3] == "NO", r[4], std::stoi(r[5])));
    }
    // Takes the first column of each constraint, PostgreSQL arrays counting from 1, so this
    // wording fits foreign keys of a single column.
    for (const auto& r : postgresRows(c, "SELECT k.conrelid::regclass, a.attname, k.confrelid::regclass, "
                                         "f.attname FROM pg_constraint k "
                                         "JOIN pg_attribute a ON a.attrelid = k.conrelid AND a.attnum = "
                                         "k.conkey[1] JOIN pg_attribute f ON f.attrelid = k.confrelid AND "
                                         "f.attnum = k.confkey[1] WHERE k.contype = 'f'")) {
        out.insert("foreign key " + r[0] + "." + r[1] + " -> " + r[2] + "." + r[3]);
    }
    // "CREATE INDEX name ON public.table USING btree (a, b DESC)"
    for (const auto& r : postgresRows(c, "SELECT indexname, tablename, indexdef FROM pg_indexes WHERE "
                                         "schemaname = 'public' AND indexname NOT LIKE '%_pkey'")) {
        const std::string& def = r[2];
        // The last opening parenthesis starts the column list, so the example above becomes "(a, b
        // desc)" in lower case. An index with an expression or a condition in parentheses would be
        // cut in the wrong place.
        const size_t open = def.rfind('(');
        out.insert("index " + r[0] + " on " + r[1] + " " + lower(def.substr(open)));
    }
    for (const auto& r : postgresRows(c, "SELECT sequence_name FROM information_schema.sequences")) {
        out.insert("sequence " + r[0]);
    }
    PQfinish(c);
    return out;
}

// What one dialect makes for the seq counters of every migration, which the other does not.
Schema counters(Dialect dialect) {
    Schema out;
    for (const Migration& m : migrations()) {
        for (const SeqCounter& c : m.counters) {
            // These lines must match the wording of the two schema readers letter for letter, or
            // without() will not find them.
            out.insert(dialect == Dialect::Sqlite
                           ? "index " + std::string(c.sqliteIndex) + " on " + c.table + " (seq)"
                           : "sequence " + std::string(c.postgresSequence));
        }
    }
    return out;
}

Schema without(Schema schema, const Schema& drop) {
    for (const std::string& line : drop) {
        // erase() answers how many lines it removed. Expecting 1 makes a counter that a migration
        // names but the database lacks fail by name, instead of being dropped unnoticed.
        EXPECT_EQ(schema.erase(line), 1u) << "missing: " << line;
    }
    return schema;
}

std::string sqliteMaster(const std::string& path) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    std::string out;
    // Sorting by name hides the order of creation, which may differ between a migrated and a fresh
    // database. The sql column is the stored statement itself, so even its spacing counts; it is
    // NULL, here empty, for automatic indexes.
    for (const auto& r : sqliteRows(db, "SELECT type, name, sql FROM sqlite_master ORDER BY name")) {
        out += r[0] + " " + r[1] + ": " + r[2] + "\n";
    }
    sqlite3_close(db);
    return out;
}

} // namespace

TEST(Migrations, BothBackendsMakeTheSameTablesColumnsKeysAndIndexes) {
    if (const std::string why = vexbolt::test::backendUnavailable("postgresql"); !why.empty()) {
        GTEST_SKIP() << why;
    }
    vexbolt::test::TempDir dir;
    const std::string path = dir.file("fresh.sqlite");
    // Opening the storage runs the migrations, and reset() closes it again before the schema is
    // read.
    openSqliteStorage(path).reset();
    std::string whyNot;
    const std::string url = vexbolt::test::PostgresCluster::shared(&whyNot)->createDatabase();
    openPostgresStorage(url).reset();

    const Schema sqlite = sqliteSchema(path), postgres = postgresSchema(url);
    // Two empty sets would compare equal, so a reader that found nothing has to fail here first.
    ASSERT_GT(sqlite.size(), 30u) << "the schema was read";
    const Schema shared = without(sqlite, counters(Dialect::Sqlite));
    EXPECT_EQ(shared, without(postgres, counters(Dialect::Postgres)));
    // Equal schemas could still be wrong in the same way, so a column, an index with its
    // descending part, a foreign key and a default are also checked by their exact lines.
    for (const char* line : {"column scores.seq bigint not null",
                             "index scores_rank on scores (type, point "
                             "desc, seq)",
                             "foreign key daily_scores.userid -> players.userid",
                             "column players.secret text not null default ''"}) {
        EXPECT_EQ(shared.count(line), 1u) << line;
    }
}

TEST(Migrations, ADatabaseOfAnOlderServerIsMigratedToTheSchemaOfAFreshOneAndKeepsItsData) {
    vexbolt::test::TempDir dir;
    const std::string old = dir.file("old.sqlite"), fresh = dir.file("fresh.sqlite");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(old.c_str(), &db), SQLITE_OK);
    // Builds the old database straight from SQL, without the storage code, which would migrate it
    // at once.
    ASSERT_EQ(sqlite3_exec(db,
                           vexbolt::test::readFile(vexbolt::test::fixturePath("server/schema4.sql")).c_str(),
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);

    // This open migrates the old file. The storage is kept for the data checks below, while the
    // fresh one is only needed for its schema.
    auto storage = openSqliteStorage(old);
    openSqliteStorage(fresh).reset();
    EXPECT_EQ(sqliteMaster(old), sqliteMaster(fresh));

    const auto player = storage->player("bench-0");
    ASSERT_TRUE(player);
    EXPECT_EQ(player->userName, "Bench%200");
    // The stored hash must come through unchanged, or the player's existing secret would no longer
    // match.
    EXPECT_EQ(storage->secretHash("bench-0"),
              "e3a87b11be0794d7c859305c8f9ec6a5b6f5dc6073c63792acac518790828fd8");
    EXPECT_EQ(storage->profile("bench-0"), R"({"gem":5})");
    EXPECT_EQ(storage->recordOrder({"order-1", "gems_100", "bench-0", 100}, 2), OrderResult::Delivered);
    const auto top = storage->topList("Survey", 10);
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0].userId, "bench-1") << "equal scores keep the order they were reached in";
    // The new tables work on the old data, and a score goes after the stored ones.
    EXPECT_EQ(storage->insertDailyScore(20000, "en", "bench-0", 5, 3, 19990), DailyResult::Counted);
    EXPECT_EQ(storage->insertScore("bench-0", "Speed", 7, 3), ScoreResult::NewBest);
}
