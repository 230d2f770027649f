#pragma once

// A database service on a temporary home with a resource folder of its own, and helpers that
// read what the service wrote with the sqlite3 command-line shell.

#include "modules/db/DatabaseService.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

namespace fernwick::host {
// Prints a value in test failures as messages describe it (a double that is a whole number
// with ".0", so that it differs from the integer).
void PrintTo(Value const& value, std::ostream* out);
}

namespace fernwick::test {

class DatabaseFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The service, made on first use so that a test can prepare folders and Info.json first.
    storage::DatabaseService& service();

    [[nodiscard]] std::filesystem::path const& resources() const { return m_resources; }
    [[nodiscard]] std::filesystem::path const& homePath() const { return m_home->path(); }
    [[nodiscard]] std::filesystem::path localDatabaseFolder() const;
    [[nodiscard]] std::filesystem::path documents() const;

    // Opens `name` with extra options and expects "Database opened".
    void openDatabase(std::string const& name, host::Object extra = {});
    // Runs one statement and gives what the script's success callback would get.
    host::Value execute(std::string const& name, std::string const& sql, host::Array params = {});
    // The first row of a statement's result; fails the test when the statement failed.
    host::Object firstRow(std::string const& name, std::string const& sql, host::Array params = {});

    static host::Value dbargs(std::string const& name) { return host::Object { { "dbname", name } }; }

private:
    std::unique_ptr<TemporaryHome> m_home;
    std::filesystem::path m_resources;
    std::unique_ptr<storage::DatabaseService> m_service;
};

// Runs the sqlite3 shell on `file` with `sql` and gives its output, trimmed of the final newline.
std::string sqliteShell(std::filesystem::path const& file, std::string const& sql);

// Makes an SQLite database at `file` with the shell: table seed(id, name) holding one row.
void makeSeedDatabase(std::filesystem::path const& file, std::string const& name);

// Every regular file under `folder`, relative to it, sorted.
std::vector<std::string> filesUnder(std::filesystem::path const& folder);

}
