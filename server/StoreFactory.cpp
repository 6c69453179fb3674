// Which store a folder holds, and making one: the folder's settings name a
// PostgreSQL database, or the folder holds the store's SQLite file.
#include "server/ServerConfig.h"
#include "server/StoreRules.h"
#include "server/postgres/PostgresStore.h"
#include "server/store/SqliteStore.h"

#include <fstream>

namespace server {

bool Store::onPostgres(const std::filesystem::path& folder) {
    return !ServerConfig::load(settingsFile(folder)).postgresDatabase().empty();
}

void Store::create(const std::filesystem::path& folder, const std::string& postgresConnection) {
    // The store is its owner's alone: hashes, every revision, the settings
    // (which may hold the database's password).
    using std::filesystem::perms;
    std::filesystem::create_directories(folder);
    auto settings = settingsFile(folder);
    if (std::filesystem::exists(databaseFile(folder)) || onPostgres(folder))
        throw Refusal("A store already exists in " + folder.string() + ".");
    std::filesystem::permissions(folder, perms::owner_all, std::filesystem::perm_options::replace);
    if (postgresConnection.empty())
        SqliteStore::create(folder);
    else
        PostgresStore::create(postgresConnection);
    // An administrator's settings from an earlier store stay as they are.
    bool existed = std::filesystem::exists(settings);
    if (existed)
        std::filesystem::permissions(settings, perms::owner_read | perms::owner_write,
                                     std::filesystem::perm_options::replace);
    else
        createPrivateFile(settings);
    std::ofstream out(settings, std::ios::binary | std::ios::app);
    if (!existed) out << ServerConfig::defaultText();
    if (!postgresConnection.empty()) out << ServerConfig::postgresText(postgresConnection);
    if (!out.flush()) throw DatabaseError("cannot write " + settings.string());
}

std::unique_ptr<Store> Store::open(const std::filesystem::path& folder) {
    auto config = ServerConfig::load(settingsFile(folder));
    if (!config.postgresDatabase().empty()) return std::make_unique<PostgresStore>(folder, config);
    return std::make_unique<SqliteStore>(folder);
}

std::filesystem::path Store::databaseFile(const std::filesystem::path& folder) { return folder / "store.db"; }

std::filesystem::path Store::settingsFile(const std::filesystem::path& folder) { return folder / "server.properties"; }

void Store::restore(const std::filesystem::path& backup, const std::filesystem::path& folder) {
    if (onPostgres(backup)) throw Refusal(PostgresStore::kBackupRefusal);
    SqliteStore::restore(backup, folder);
}

}  // namespace server
