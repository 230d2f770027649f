#include "DatabaseFixture.h"

#include "modules/kv/ValueDescription.h"
#include "platform/Folders.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace fernwick::host {

void PrintTo(Value const& value, std::ostream* out) { *out << storage::kv::describeValue(value); }

}

namespace fernwick::test {

void DatabaseFixture::SetUp()
{
    m_home = std::make_unique<TemporaryHome>();
    m_resources = m_home->path() / "app" / "Resources";
    std::filesystem::create_directories(m_resources);
    platform::overrideResourceFolder(m_resources);
}

void DatabaseFixture::TearDown()
{
    m_service.reset();
    platform::overrideResourceFolder({});
    m_home.reset();
}

storage::DatabaseService& DatabaseFixture::service()
{
    if (!m_service)
        m_service = std::make_unique<storage::DatabaseService>();
    return *m_service;
}

std::filesystem::path DatabaseFixture::localDatabaseFolder() const
{
    return platform::libraryFolder() / "LocalDatabase";
}

std::filesystem::path DatabaseFixture::documents() const { return platform::documentsFolder(); }

void DatabaseFixture::openDatabase(std::string const& name, host::Object extra)
{
    extra.set("name", name);
    auto answer = service().open(extra);
    ASSERT_TRUE(answer.isOk()) << name;
    ASSERT_EQ(answer.value, host::Value("Database opened")) << name;
}

host::Value DatabaseFixture::execute(std::string const& name, std::string const& sql, host::Array params)
{
    auto answer = service().executeStatement(host::Object {
        { "dbargs", dbargs(name) },
        { "ex", host::Object { { "sql", sql }, { "params", std::move(params) } } },
    });
    EXPECT_TRUE(answer.isOk());
    return answer.value;
}

host::Object DatabaseFixture::firstRow(std::string const& name, std::string const& sql, host::Array params)
{
    auto result = execute(name, sql, std::move(params));
    auto const* object = result.object();
    auto const* rows = object && object->find("rows") ? object->find("rows")->array() : nullptr;
    if (!rows || rows->empty() || !rows->front().isObject()) {
        ADD_FAILURE() << "no row from: " << sql;
        return {};
    }
    return rows->front().asObject();
}

std::string sqliteShell(std::filesystem::path const& file, std::string const& sql)
{
    // The SQL goes in through a file, so that no quoting of ours stands between it and the shell.
    auto script = file.parent_path() / ".shell-input.sql";
    {
        std::unique_ptr<FILE, decltype(&std::fclose)> out(std::fopen(script.c_str(), "w"), &std::fclose);
        if (!out)
            return "<cannot write " + script.string() + ">";
        std::fputs(sql.c_str(), out.get());
    }
    auto command = "sqlite3 '" + file.string() + "' < '" + script.string() + "' 2>&1";
    std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
    std::string output;
    if (!pipe)
        return "<cannot run sqlite3>";
    std::array<char, 4096> buffer {};
    std::size_t read = 0;
    while ((read = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0)
        output.append(buffer.data(), read);
    pipe.reset();
    std::filesystem::remove(script);
    while (!output.empty() && output.back() == '\n')
        output.pop_back();
    return output;
}

void makeSeedDatabase(std::filesystem::path const& file, std::string const& name)
{
    std::filesystem::create_directories(file.parent_path());
    auto output = sqliteShell(
        file, "CREATE TABLE seed(id INTEGER PRIMARY KEY, name TEXT); INSERT INTO seed(name) VALUES('" + name + "');");
    ASSERT_EQ(output, "");
}

std::vector<std::string> filesUnder(std::filesystem::path const& folder)
{
    std::vector<std::string> files;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_regular_file())
            files.push_back(std::filesystem::relative(it->path(), folder).string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

}
