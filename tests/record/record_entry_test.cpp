// The plain parts of an entry: digests of input files, payloads as hexadecimal, the --since
// date and the destination forms.

#include "core/record/record_entry.h"
#include "core/record/record_store.h"
#include "core/record/sha256.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

TEST(RecordEntryTest, Sha256MatchesThePublishedVectorsAtEveryBlockBoundary) {
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    // 55, 56 and 64 bytes: the length fits the last block, just does not, and a whole block.
    EXPECT_EQ(sha256Hex(std::string(55, 'a')),
              "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318");
    EXPECT_EQ(sha256Hex(std::string(56, 'a')),
              "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a");
    EXPECT_EQ(sha256Hex(std::string(64, 'a')),
              "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb");
    EXPECT_EQ(sha256Hex(std::string(1000000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    EXPECT_EQ(stampInput("x.lpfp", "abc").sha256, sha256Hex("abc"));
}

TEST(RecordEntryTest, PayloadsRoundTripThroughHexadecimalAndBadTextGivesNothing) {
    const std::uint8_t bytes[] = {0x00, 0x0F, 0xA5, 0xFF};
    EXPECT_EQ(toHex(bytes, sizeof bytes), "000FA5FF");
    EXPECT_EQ(fromHex("000FA5FF"), std::vector<std::uint8_t>(bytes, bytes + 4));
    EXPECT_EQ(fromHex("000fa5ff"), std::vector<std::uint8_t>(bytes, bytes + 4));
    EXPECT_TRUE(fromHex("ABC").empty());
    EXPECT_TRUE(fromHex("0G").empty());
    EXPECT_TRUE(fromHex("").empty());
}

TEST(RecordEntryTest, SinceTakesADayOrATimeInUtcAndRefusesAnythingElse) {
    EXPECT_EQ(sinceTimestamp("2026-03-04"), "2026-03-04T00:00:00.000Z");
    EXPECT_EQ(sinceTimestamp("2026-03-04T05:06"), "2026-03-04T05:06:00.000Z");
    EXPECT_EQ(sinceTimestamp("2026-03-04T05:06:07Z"), "2026-03-04T05:06:07.000Z");
    EXPECT_EQ(sinceTimestamp("2026-03-04 23:59:59"), "2026-03-04T23:59:59.000Z");
    for (const char* bad : {"", "yesterday", "2026-3-4", "2026-13-01", "2026-00-10", "2026-01-32",
                            "2026-01-01T24:00", "2026-01-01T12:60", "2026-01-01T12:00:61", "2026-01-01T1200",
                            "2026-01-01x", "2026-01-01'; DROP TABLE entries; --"}) {
        EXPECT_THROW(sinceTimestamp(bad), std::invalid_argument) << bad;
    }
}

TEST(RecordEntryTest, TimeStampsAreUtcIsoTextThatSortsAsTime) {
    const std::string stamp = utcTimestampNow();
    ASSERT_EQ(stamp.size(), 24U) << stamp;
    EXPECT_EQ(stamp[10], 'T');
    EXPECT_EQ(stamp[19], '.');
    EXPECT_EQ(stamp.back(), 'Z');
    EXPECT_LE(sinceTimestamp(stamp.substr(0, 10)), stamp);
    EXPECT_FALSE(stationName().empty());
    EXPECT_FALSE(operatorName().empty());
}

TEST(RecordEntryTest, DestinationsArePathsOrPostgresUrisAndNothingElse) {
    EXPECT_EQ(parseDestination("line.db").kind, DestinationKind::SqliteFile);
    EXPECT_EQ(parseDestination("/var/lib/varko5/records.db").text, "/var/lib/varko5/records.db");
#ifdef VARKO5_WITH_POSTGRES
    const Destination server =
        parseDestination("postgresql://station:s3cret@db.example/line?sslmode=require");
    EXPECT_EQ(server.kind, DestinationKind::Postgres);
    EXPECT_EQ(server.text, "postgresql://station:s3cret@db.example/line?sslmode=require");
    EXPECT_EQ(server.shown, "postgresql://station:***@db.example/line?sslmode=require");
    EXPECT_EQ(parseDestination("postgres://db/line?user=a&password=x&port=5").shown,
              "postgres://db/line?user=a&password=***&port=5");
    EXPECT_EQ(parseDestination("postgres://db/line").shown, "postgres://db/line");
#else
    EXPECT_THROW(parseDestination("postgresql://db/line"), RecordError);
#endif
    for (const char* bad : {"", "mysql://db/line", "http://example.com/x", "folder/"}) {
        EXPECT_THROW(parseDestination(bad), RecordError) << bad;
    }
    try {
        parseDestination("mysql://u:pw@db/line");
        FAIL();
    } catch (const RecordError& error) {
        EXPECT_EQ(std::string(error.what()), "Not a record destination: mysql://u:***@db/line (give an "
                                             "SQLite file path or a postgresql:// URI)");
    }
}
