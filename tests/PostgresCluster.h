// The private PostgreSQL cluster of a test run (tests/tools/pg-cluster,
// started by the ctest fixture "postgres"), found through the folder that
// $ZARN_TEST_POSTGRES names; and a database of its own for each test, so that
// tests run in parallel on one cluster without seeing each other.
#pragma once

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include <libpq-fe.h>
#include <unistd.h>

namespace postgres {

// The URL of the cluster's database "postgres" as its superuser; throws,
// saying how to get one, when there is no cluster.
inline std::string clusterUrl() {
    const char* state = std::getenv("ZARN_TEST_POSTGRES");
    const std::string how =
        " Run the test through ctest, whose fixture \"postgres\" starts the cluster, or start one with "
        "`tests/tools/pg-cluster start DIR` and set ZARN_TEST_POSTGRES=DIR.";
    if (!state || !*state) throw std::runtime_error("This test needs PostgreSQL: ZARN_TEST_POSTGRES is not set." + how);
    std::ifstream file(std::string(state) + "/url");
    std::string url;
    if (!std::getline(file, url) || url.empty())
        throw std::runtime_error("This test needs PostgreSQL: no cluster is running in " + std::string(state) + "." +
                                 how);
    return url;
}

// Runs one statement on the database at `url`; throws with the server's message.
inline void execute(const std::string& url, const std::string& sql) {
    PGconn* connection = PQconnectdb(url.c_str());
    std::string error;
    if (PQstatus(connection) != CONNECTION_OK) {
        error = "cannot connect to the tests' PostgreSQL cluster: ";
        error += PQerrorMessage(connection);
    } else {
        PGresult* result = PQexec(connection, sql.c_str());
        if (PQresultStatus(result) != PGRES_COMMAND_OK) error = sql + ": " + PQresultErrorMessage(result);
        PQclear(result);
    }
    PQfinish(connection);
    if (!error.empty()) throw std::runtime_error(error);
}

// A fresh, empty database on the cluster, dropped with whatever still uses it.
class Database {
public:
    Database() : cluster_(clusterUrl()) {
        static std::atomic<int> made{0};
        name_ = "zarn_test_" + std::to_string(::getpid()) + "_" + std::to_string(++made);
        execute(cluster_, "CREATE DATABASE " + name_);
        url_ = cluster_.substr(0, cluster_.rfind('/') + 1) + name_;
    }
    ~Database() {
        try {
            execute(cluster_, "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
        } catch (const std::exception&) {
            // The cluster went away first; it takes the database along.
        }
    }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // The libpq connection string of this database.
    const std::string& url() const { return url_; }
    const std::string& name() const { return name_; }

private:
    std::string cluster_, name_, url_;
};

}  // namespace postgres
