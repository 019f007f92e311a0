// SQLite databases named by Windows paths: what opening gives, and the failures as this
// layer names them.
#include <gtest/gtest.h>

#include "platform/database.h"
#include "platform/fs.h"
#include "support/fixture.h"

namespace {

using platform::Errc;
using testsupport::TempDir;

// Writes through one connection, closes it at the end of the inner scope and reads through a
// second one, so the row must have come from the file.
TEST(Database, OpensByItsWindowsPathAndKeepsWhatWasWritten) {
  TempDir dir;
  // A folder name outside ASCII, with a space: the library gets the path it can open.
  const std::string path = dir.sub("B\xc3\xbc""cher \xe2\x82\xac\\data.sqlite");
  // The literal is split after \xbc because a hex escape takes in each hex digit that follows, and
  // the c of "cher" would be one.
  ASSERT_TRUE(testsupport::makeDir(dir.sub("B\xc3\xbc""cher \xe2\x82\xac")));
  {
    auto db = platform::openDatabase(path, platform::DbOpen::create);
    ASSERT_TRUE(db.ok()) << db.error.text;
    ASSERT_FALSE(platform::execSql(db.value(), "CREATE TABLE t(v TEXT); INSERT INTO t VALUES ('\xc3\xa9t\xc3\xa9')"));
  }
  EXPECT_TRUE(platform::exists(path));
  auto db = platform::openDatabase(path, platform::DbOpen::existing);
  ASSERT_TRUE(db.ok()) << db.error.text;
  auto query = platform::prepare(db.value(), "SELECT v, length(v) FROM t");
  ASSERT_TRUE(query.ok()) << query.error.text;
  auto row = query.value().step();
  ASSERT_TRUE(row.ok() && row.value()) << row.error.text;
  EXPECT_EQ(query.value().text(0), "\xc3\xa9t\xc3\xa9");
  // SQLite's length() counts characters in text: the value has 3 characters in 5 bytes, so a 5
  // here would mean it was stored as something else.
  EXPECT_EQ(query.value().integer(1), 3);
  // The step itself succeeds and yields false, which is how the end of the rows is told from a
  // failure.
  EXPECT_FALSE(query.value().step().value());
}

TEST(Database, FailuresAsThisLayerNamesThem) {
  TempDir dir;
  // DbOpen::existing must not create the file; the exists check below would catch one left behind
  // by the failed open.
  auto missing = platform::openDatabase(dir.sub("missing.sqlite"), platform::DbOpen::existing);
  EXPECT_EQ(missing.error.code, Errc::notFound) << missing.error.text;
  EXPECT_FALSE(platform::exists(dir.sub("missing.sqlite")));

  // SQLite reads the file header at the first statement and not on opening, so a file of 4096
  // letters opens and the query is what fails.
  ASSERT_TRUE(testsupport::writeFile(dir.sub("text.sqlite"), std::string(4096, 't')));
  auto text = platform::openDatabase(dir.sub("text.sqlite"), platform::DbOpen::existing);
  ASSERT_TRUE(text.ok()) << text.error.text;  // read only when asked
  platform::Error notADatabase = platform::execSql(text.value(), "SELECT * FROM sqlite_master");
  EXPECT_EQ(notADatabase.code, Errc::other);
  EXPECT_FALSE(notADatabase.text.empty());

  auto held = platform::openDatabase(dir.sub("held.sqlite"), platform::DbOpen::create);
  ASSERT_TRUE(held.ok()) << held.error.text;
  // BEGIN EXCLUSIVE is never committed, so this connection keeps its lock for the rest of the
  // test.
  ASSERT_FALSE(platform::execSql(held.value(), "CREATE TABLE t(v); BEGIN EXCLUSIVE"));
  EXPECT_TRUE(platform::inTransaction(held.value()));
  auto other = platform::openDatabase(dir.sub("held.sqlite"), platform::DbOpen::existing);
  ASSERT_TRUE(other.ok()) << other.error.text;
  // IMMEDIATE asks for the write lock at once. A plain BEGIN would put that off and succeed, and
  // busy would not show here.
  EXPECT_EQ(platform::execSql(other.value(), "BEGIN IMMEDIATE").code, Errc::busy);
  EXPECT_FALSE(platform::inTransaction(other.value()));
}

}  // namespace
