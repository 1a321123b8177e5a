/*
 * Runs one SQL statement directly through the Firebird client API and returns its first row as a
 * FirstRow. firstRow() prepares the statement on its first use and prepares it again whenever the
 * database's attachment number has changed. It then binds the given values, executes in the client
 * transaction and decodes the first output row. Native holds the statement handle and two
 * descriptors whose XSQLVAR entries point into buffers that Descriptor owns. Column names and
 * types are read at preparation into a QSqlRecord that each result copies.
 */
#include "erp/preparedstatement.h"

#include "common/error.h"
#include "erp/firebirddatabase.h"

#include <QScopeGuard>
#include <QSqlField>
#include <QSqlRecord>

#include <ibase.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace pesavanti::erp {

namespace {

constexpr unsigned short Dialect = SQL_DIALECT_V6;
// The character set of the texts passed (UTF8); the engine converts them to
// the columns' own.
constexpr short Utf8CharacterSet = 4;

// Turns the status vector of a failed client call into an Error carrying the client's message.
[[noreturn]] void fail(const ISC_STATUS *status)
{
    throw Error(clientErrorText(status));
}

// A descriptor of a statement's parameters or columns.
struct Descriptor {
    // memory holds the XSQLDA itself, sized for sqln entries. buffers and nulls are the storage
    // that each XSQLVAR's sqldata and sqlind point into, so they must not be reassigned while the
    // descriptor is in use.
    std::vector<char> memory;
    std::vector<std::vector<char>> buffers;
    std::vector<short> nulls;

    explicit Descriptor(int count) { resize(count); }
    XSQLDA *da() { return reinterpret_cast<XSQLDA *>(memory.data()); }
    // Resizing wipes every XSQLVAR. sqln is the capacity; the client reports in sqld how many
    // entries the statement really has.
    void resize(int count)
    {
        memory.assign(XSQLDA_LENGTH(count), 0);
        da()->version = SQLDA_VERSION1;
        da()->sqln = short(count);
    }
    // Room for the columns' values as the statement describes them.
    void allocate()
    {
        XSQLDA *d = da();
        buffers.assign(d->sqld, {});
        nulls.assign(d->sqld, 0);
        for (int i = 0; i < d->sqld; ++i) {
            XSQLVAR &var = d->sqlvar[i];
            const int type = var.sqltype & ~1;
            // A VARCHAR's buffer also holds its two-byte length before the text, so a column with
            // sqllen 40 gets 42 bytes.
            buffers[i].resize(type == SQL_VARYING ? var.sqllen + sizeof(short) : var.sqllen);
            var.sqldata = buffers[i].data();
            var.sqlind = &nulls[i];
        }
    }
};

QMetaType columnType(const XSQLVAR &var)
{
    // The low bit of sqltype only marks a nullable column, so it is masked off before choosing the
    // type.
    switch (var.sqltype & ~1) {
    case SQL_VARYING:
    case SQL_TEXT:
        return QMetaType::fromType<QString>();
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        if (var.sqlscale < 0)
            return QMetaType::fromType<double>();
        return (var.sqltype & ~1) == SQL_INT64 ? QMetaType::fromType<qint64>()
                                                : QMetaType::fromType<int>();
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return QMetaType::fromType<double>();
    default:
        // These statements read no dates, blobs nor arrays.
        throw Error(QStringLiteral("Tipo de columna no admitido (%1) en la columna %2.")
                        .arg(var.sqltype & ~1)
                        .arg(QString::fromUtf8(var.aliasname, var.aliasname_length)));
    }
}

// A column's value as Qt's driver reads it: numbers with a scale as doubles,
// texts of fixed length with their padding.
QVariant columnValue(const XSQLVAR &var)
{
    // Only a nullable column's indicator is read; a nonzero indicator means NULL.
    if ((var.sqltype & 1) && *var.sqlind)
        return QVariant();
    const char *data = var.sqldata;
    const auto scaled = [&](qint64 value) -> QVariant {
        // The stored integer times ten to the scale: 12345 with sqlscale -2 becomes 123.45.
        if (var.sqlscale < 0)
            return double(value) * std::pow(10.0, var.sqlscale);
        return value;
    };
    switch (var.sqltype & ~1) {
    case SQL_VARYING: {
        short length;
        std::memcpy(&length, data, sizeof length);
        // The first two bytes give the text's length in bytes; the text after them is decoded as
        // UTF-8.
        return QString::fromUtf8(data + sizeof(short), length);
    }
    case SQL_TEXT:
        return QString::fromUtf8(data, var.sqllen);
    case SQL_SHORT: {
        short value;
        std::memcpy(&value, data, sizeof value);
        return var.sqlscale < 0 ? scaled(value) : QVariant(int(value));
    }
    case SQL_LONG: {
        ISC_LONG value;
        std::memcpy(&value, data, sizeof value);
        return var.sqlscale < 0 ? scaled(value) : QVariant(int(value));
    }
    case SQL_INT64: {
        ISC_INT64 value;
        std::memcpy(&value, data, sizeof value);
        return scaled(value);
    }
    case SQL_FLOAT: {
        float value;
        std::memcpy(&value, data, sizeof value);
        return double(value);
    }
    case SQL_DOUBLE: {
        double value;
        std::memcpy(&value, data, sizeof value);
        return value;
    }
    default:
        return QVariant();
    }
}

} // namespace

struct PreparedStatement::Native {
    isc_stmt_handle statement = 0;
    // The attachment the handle was made on; when the database reports another number, the handle
    // went with the earlier attachment.
    quint64 attachmentNumber = 0;
    // Initial room for 4 parameters and 8 columns; prepare() grows either descriptor when the
    // statement needs more.
    Descriptor input {4};
    Descriptor output {8};
    bool procedure = false; // EXECUTE PROCEDURE: its row comes with the execution
    QSqlRecord columns;
};

PreparedStatement::PreparedStatement(FirebirdDatabase &database, QString text)
    : m_database(database), m_text(std::move(text))
{
}

PreparedStatement::~PreparedStatement()
{
    release();
}

void PreparedStatement::release()
{
    if (!m_native)
        return;
    // A statement of an attachment that was closed went with it.
    if (m_native->attachmentNumber == m_database.attachmentNumber() && m_native->statement) {
        ISC_STATUS_ARRAY status = {};
        // Errors from freeing are not reported, because release() also runs from the destructor.
        isc_dsql_free_statement(status, &m_native->statement, DSQL_drop);
    }
    m_native.reset();
}

void PreparedStatement::prepare()
{
    auto native = std::make_unique<Native>();
    native->attachmentNumber = m_database.attachmentNumber();
    isc_db_handle attachment = m_database.attachmentHandle();
    ISC_STATUS_ARRAY status = {};
    if (isc_dsql_allocate_statement(status, &attachment, &native->statement))
        fail(status);
    // From here m_native owns the allocated handle, so release() frees it even when a later step
    // throws.
    m_native = std::move(native);
    Native &n = *m_native;
    const QByteArray text = m_text.toUtf8();
    if (isc_dsql_prepare(status, m_database.clientTransaction(), &n.statement, 0, text.constData(),
                         Dialect, n.output.da()))
        fail(status);
    // When the statement has more columns than there is room for, for example 12 against 8, the
    // descriptor is grown to 12 and described again.
    if (n.output.da()->sqld > n.output.da()->sqln) {
        n.output.resize(n.output.da()->sqld);
        if (isc_dsql_describe(status, &n.statement, Dialect, n.output.da()))
            fail(status);
    }
    if (isc_dsql_describe_bind(status, &n.statement, Dialect, n.input.da()))
        fail(status);
    if (n.input.da()->sqld > n.input.da()->sqln) {
        n.input.resize(n.input.da()->sqld);
        if (isc_dsql_describe_bind(status, &n.statement, Dialect, n.input.da()))
            fail(status);
    }
    char item = isc_info_sql_stmt_type;
    char info[16];
    // The reply is the item code, then a two-byte little-endian length, then the statement type in
    // that many bytes, read with isc_vax_integer.
    if (isc_dsql_sql_info(status, &n.statement, 1, &item, sizeof info, info))
        fail(status);
    const short length = short(isc_vax_integer(info + 1, 2));
    // An EXECUTE PROCEDURE returns its single row with the execution itself and opens no cursor to
    // fetch from.
    n.procedure = isc_vax_integer(info + 3, length) == isc_info_sql_stmt_exec_procedure;
    n.output.allocate();
    for (int i = 0; i < n.output.da()->sqld; ++i) {
        const XSQLVAR &var = n.output.da()->sqlvar[i];
        n.columns.append(QSqlField(QString::fromUtf8(var.aliasname, var.aliasname_length),
                                   columnType(var)));
    }
    ++m_preparations;
}

FirstRow PreparedStatement::firstRow(std::initializer_list<Value> parameters)
{
    isc_tr_handle *transaction = m_database.clientTransaction();
    // Statements run only inside the connection's client transaction; when none is under way, this
    // fails before anything is prepared.
    if (!transaction)
        throw Error(QStringLiteral("La consulta se ejecutó fuera de una transacción."));
    // A statement prepared on an earlier attachment is dropped and prepared again, which
    // preparations() counts.
    if (m_native && m_native->attachmentNumber != m_database.attachmentNumber())
        release();
    if (!m_native)
        prepare();
    Native &n = *m_native;

    XSQLDA *input = n.input.da();
    if (int(parameters.size()) != input->sqld)
        throw Error(QStringLiteral("La consulta espera %1 parámetros y recibió %2.")
                        .arg(input->sqld)
                        .arg(parameters.size()));
    // The values are passed as they are held; the engine converts them to
    // the parameters' types (a text too long for its column is an error).
    std::vector<Value> values(parameters);
    // values is a copy, so the int and double parameters keep their storage until the execution
    // below. texts is reserved so that no reallocation moves the UTF-8 bytes the descriptor points
    // to.
    std::vector<QByteArray> texts;
    texts.reserve(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        XSQLVAR &var = input->sqlvar[i];
        // With no indicator and the nullable bit left clear, no parameter can be passed as NULL.
        var.sqlind = nullptr;
        if (auto *integer = std::get_if<int>(&values[i])) {
            var.sqltype = SQL_LONG;
            var.sqlscale = 0;
            var.sqllen = sizeof(ISC_LONG);
            var.sqldata = reinterpret_cast<char *>(integer);
        } else if (auto *number = std::get_if<double>(&values[i])) {
            var.sqltype = SQL_DOUBLE;
            var.sqlscale = 0;
            var.sqllen = sizeof(double);
            var.sqldata = reinterpret_cast<char *>(number);
        } else {
            texts.push_back(std::get<QString>(values[i]).toUtf8());
            var.sqltype = SQL_TEXT;
            var.sqlscale = 0;
            var.sqlsubtype = Utf8CharacterSet;
            // sqllen is a short, so a text longer than 32767 bytes is passed with its length cut
            // to 32767.
            var.sqllen = short(qMin<qsizetype>(texts.back().size(), 32767));
            var.sqldata = texts.back().data();
        }
    }

    ISC_STATUS_ARRAY status = {};
    XSQLDA *output = n.output.da();
    if (n.procedure) {
        if (isc_dsql_execute2(status, transaction, &n.statement, Dialect, input,
                              output->sqld ? output : nullptr))
            fail(status);
    } else {
        if (isc_dsql_execute(status, transaction, &n.statement, Dialect, input))
            fail(status);
        // Only the first row is read: the cursor is closed at once.
        const auto closeCursor = qScopeGuard([&n] {
            ISC_STATUS_ARRAY closing = {};
            isc_dsql_free_statement(closing, &n.statement, DSQL_close);
        });
        // The guard above closes the cursor whichever way this block is left, including the early
        // return and a failed fetch.
        const ISC_STATUS fetched = isc_dsql_fetch(status, &n.statement, Dialect, output);
        // 100 is the client's end-of-cursor code: with no row, an empty FirstRow is returned,
        // whose found() is false.
        if (fetched == 100)
            return FirstRow();
        if (fetched)
            fail(status);
    }
    // Each result starts from the column record built at preparation, so names and types are
    // already set and only the values are filled in.
    QSqlRecord row = n.columns;
    for (int i = 0; i < output->sqld; ++i)
        row.setValue(i, columnValue(output->sqlvar[i]));
    return FirstRow(std::move(row));
}

} // namespace pesavanti::erp
