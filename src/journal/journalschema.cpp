#include "journal/journalschema.h"

namespace pesavanti::journal {

const std::vector<QStringList> &schemaSteps()
{
    static const std::vector<QStringList> steps {
        // 1: entries, the chain's head, template versions.
        {
            QStringLiteral("CREATE TABLE JOURNAL_SCHEMA (VERSION INTEGER NOT NULL PRIMARY KEY, "
                           "APPLIED_UTC TIMESTAMP NOT NULL)"),
            QStringLiteral(
                "CREATE TABLE JOURNAL_ENTRIES ("
                "ID BIGINT NOT NULL PRIMARY KEY, SOURCE CHAR(1) NOT NULL, REPRINT_OF BIGINT, "
                "PRINTED_UTC TIMESTAMP NOT NULL, PRINTED_LOCAL TIMESTAMP NOT NULL, "
                "COMPUTER VARCHAR(200), STATION_USER VARCHAR(60), COMPANY VARCHAR(200), "
                "ARTICLE_ID INTEGER, ARTICLE_KEY VARCHAR(60), ARTICLE_NAME VARCHAR(200), "
                "UNIT_PRICE DOUBLE PRECISION, ADJUSTMENT DOUBLE PRECISION, "
                "PRICE DOUBLE PRECISION, WEIGHT_SHOWN VARCHAR(60), WEIGHT_KG DOUBLE PRECISION, "
                "SCALE_REPLY VARCHAR(200), SCALE_PROTOCOL VARCHAR(60), SCALE_STABLE SMALLINT, "
                "TOTAL DOUBLE PRECISION, CODE_FIELDS VARCHAR(2000), BARCODES VARCHAR(2000), "
                "READ_BACK VARCHAR(2000), TEMPLATE_NAME VARCHAR(200), TEMPLATE_SHA256 CHAR(64), "
                "VARIABLES BLOB SUB_TYPE TEXT, PRINTER VARCHAR(200), COPIES INTEGER, "
                "PREV_HASH CHAR(64) NOT NULL, HASH CHAR(64) NOT NULL, "
                "STATUS CHAR(1) NOT NULL, JOB VARCHAR(200), ERROR_TEXT VARCHAR(2000), "
                "OUTCOME_UTC TIMESTAMP, OUTCOME_HASH CHAR(64))"),
            QStringLiteral("CREATE INDEX JOURNAL_ENTRIES_LOCAL ON JOURNAL_ENTRIES (PRINTED_LOCAL)"),
            QStringLiteral("CREATE INDEX JOURNAL_ENTRIES_ARTICLE ON JOURNAL_ENTRIES "
                           "(ARTICLE_KEY, PRINTED_LOCAL)"),
            QStringLiteral(
                "CREATE DESCENDING INDEX JOURNAL_ENTRIES_NEWEST ON JOURNAL_ENTRIES (ID)"),
            // One row: the last entry's number and hash. Writers update it
            // first, so the database puts them in line.
            QStringLiteral("CREATE TABLE JOURNAL_HEAD (ID SMALLINT NOT NULL PRIMARY KEY, "
                           "LAST_ID BIGINT NOT NULL, LAST_HASH CHAR(64) NOT NULL)"),
            QStringLiteral("INSERT INTO JOURNAL_HEAD (ID, LAST_ID, LAST_HASH) VALUES (1, 0, "
                           "'0000000000000000000000000000000000000000000000000000000000000000')"),
            QStringLiteral("CREATE TABLE JOURNAL_TEMPLATES (SHA256 CHAR(64) NOT NULL PRIMARY KEY, "
                           "FILE_NAME VARCHAR(200), CONTENT BLOB SUB_TYPE BINARY, "
                           "STORED_UTC TIMESTAMP NOT NULL)"),
            // Every user of a shared journal writes to it.
            QStringLiteral("GRANT SELECT, INSERT, UPDATE ON JOURNAL_ENTRIES TO PUBLIC"),
            QStringLiteral("GRANT SELECT, UPDATE ON JOURNAL_HEAD TO PUBLIC"),
            QStringLiteral("GRANT SELECT, INSERT ON JOURNAL_TEMPLATES TO PUBLIC"),
            QStringLiteral("GRANT SELECT, INSERT ON JOURNAL_SCHEMA TO PUBLIC"),
        },
        // 2: "newest first" walked the whole journal along the descending
        // index of ID instead of reading an article's few entries along
        // theirs; without it, the few rows found are sorted. Statistics
        // brought up to date for the indexes that stay.
        {
            QStringLiteral("DROP INDEX JOURNAL_ENTRIES_NEWEST"),
            QStringLiteral("SET STATISTICS INDEX JOURNAL_ENTRIES_ARTICLE"),
            QStringLiteral("SET STATISTICS INDEX JOURNAL_ENTRIES_LOCAL"),
        },
        // 3: the templates a template inherits from (their bytes are kept in
        // JOURNAL_TEMPLATES like its own), the row of a label printed from
        // data, and the copies that went to the printer (part of the outcome).
        {
            QStringLiteral("ALTER TABLE JOURNAL_ENTRIES ADD TEMPLATE_PARENTS VARCHAR(600), "
                           "ADD DATA_SET VARCHAR(60), ADD DATA_ORIGIN VARCHAR(200), "
                           "ADD COPIES_SENT INTEGER"),
        },
    };
    return steps;
}

} // namespace pesavanti::journal
