/*
 * Returns, as lists of SQL statements, the schema of two databases: a system one (users, companies
 * and which user may enter which company) and a company one (articles with their keys, price
 * lists, taxes, a REGISTRY of folders and values, and departments). Tables come bare, and their
 * primary, unique, check and foreign keys and indexes come in separate lists, so rows can be
 * loaded in between. companyProcedures adds two stored procedures and the table grants they read
 * through. Both privilege lists come from readOnlyRole over a fixed list of table names, so a
 * table added to a CREATE list but not to its name list stays unreadable to the role.
 */
#include "schema.h"

#include "demofixtures.h"

namespace pesavanti::demoerp::schema {

namespace {

// The ERP role may read every table and nothing more.
QStringList readOnlyRole(const QStringList &tables, const QStringList &procedures)
{
    // The role name and its grantees come from the fixtures; every call starts with CREATE ROLE,
    // so each returned list creates the role before granting anything to it.
    const QString role = QString::fromLatin1(erpRole);
    // Order inside the list: create the role, give it SELECT on each table and EXECUTE on each
    // procedure, and only then grant the role to users, so each grant refers to objects made
    // earlier.
    QStringList statements {QStringLiteral("CREATE ROLE %1").arg(role)};
    // Names are pasted unquoted, so they must be plain identifiers like those in the name lists
    // below; for the system database the procedure list is empty and no EXECUTE grant is made.
    for (const QString &table : tables)
        statements << QStringLiteral("GRANT SELECT ON %1 TO ROLE %2").arg(table, role);
    for (const QString &procedure : procedures)
        statements
            << QStringLiteral("GRANT EXECUTE ON PROCEDURE %1 TO ROLE %2").arg(procedure, role);
    // Each fixture user receives the whole role, and with it every SELECT and EXECUTE granted
    // above.
    for (const char *user : erpRoleGrantees)
        statements << QStringLiteral("GRANT %1 TO %2").arg(role, QString::fromLatin1(user));
    return statements;
}

// The tables the role may read in the system database: the three tables systemTables creates.
const QStringList systemTableNames {
    QStringLiteral("USUARIOS"),
    QStringLiteral("EMPRESAS"),
    QStringLiteral("EMPRESAS_USUARIOS"),
};

// The same twelve tables companyTables creates, in the same order; a grant needs its table to
// exist, so the privileges built from this list only work after companyTables has run.
const QStringList companyTableNames {
    QStringLiteral("LINEAS_ARTICULOS"),
    QStringLiteral("ARTICULOS"),
    QStringLiteral("CLAVES_ARTICULOS"),
    QStringLiteral("PRECIOS_EMPRESA"),
    QStringLiteral("PRECIOS_ARTICULOS"),
    QStringLiteral("IMPUESTOS"),
    QStringLiteral("IMPUESTOS_LINEAS"),
    QStringLiteral("IMPUESTOS_ARTICULOS"),
    QStringLiteral("REGISTRY"),
    QStringLiteral("KTRQ_DEPARTAMENTOS"),
    QStringLiteral("KTRQ_DEPTOS_ARTICULOS"),
    QStringLiteral("KTRQ_DEPTOS_LINEAS"),
};

} // namespace

// Only columns and defaults; duplicate or non-positive ids loaded now go unnoticed until
// systemKeys adds the constraints, and then the ALTER TABLE that meets them fails.
QStringList systemTables()
{
    return {
        QStringLiteral("CREATE TABLE USUARIOS ("
                       " USUARIO_ID INTEGER NOT NULL,"
                       " NOMBRE VARCHAR(31) NOT NULL,"
                       " NOMBRE_COMPLETO VARCHAR(100),"
                       // 'T': every company; 'R': those in EMPRESAS_USUARIOS.
                       " ACCESO_EMPRESAS VARCHAR(1) DEFAULT 'R' NOT NULL,"
                       " ESTATUS VARCHAR(1) DEFAULT 'A' NOT NULL)"),
        QStringLiteral("CREATE TABLE EMPRESAS ("
                       " EMPRESA_ID INTEGER NOT NULL,"
                       " NOMBRE_CORTO VARCHAR(30) NOT NULL,"
                       " NOMBRE VARCHAR(100) NOT NULL,"
                       " RFC VARCHAR(13))"),
        QStringLiteral("CREATE TABLE EMPRESAS_USUARIOS ("
                       " USUARIO_ID INTEGER NOT NULL,"
                       " EMPRESA_ID INTEGER NOT NULL)"),
    };
}

// Each primary key precedes the foreign keys that point at it, since a foreign key needs the
// referenced key in place: PK_USUARIOS and PK_EMPRESAS come before the two foreign keys of
// EMPRESAS_USUARIOS. A link row naming a user or company that does not exist makes its foreign key
// fail to build.
QStringList systemKeys()
{
    return {
        QStringLiteral("ALTER TABLE USUARIOS ADD CONSTRAINT PK_USUARIOS PRIMARY KEY (USUARIO_ID)"),
        QStringLiteral("ALTER TABLE USUARIOS ADD CONSTRAINT UQ_USUARIOS_NOMBRE UNIQUE (NOMBRE)"),
        QStringLiteral("ALTER TABLE USUARIOS ADD CONSTRAINT CK_USUARIOS_ID CHECK (USUARIO_ID > 0)"),
        QStringLiteral("ALTER TABLE EMPRESAS ADD CONSTRAINT PK_EMPRESAS PRIMARY KEY (EMPRESA_ID)"),
        QStringLiteral("ALTER TABLE EMPRESAS"
                       " ADD CONSTRAINT UQ_EMPRESAS_NOMBRE_CORTO UNIQUE (NOMBRE_CORTO)"),
        QStringLiteral("ALTER TABLE EMPRESAS_USUARIOS"
                       " ADD CONSTRAINT PK_EMPRESAS_USUARIOS PRIMARY KEY (USUARIO_ID, EMPRESA_ID)"),
        QStringLiteral("ALTER TABLE EMPRESAS_USUARIOS ADD CONSTRAINT FK_EMPRESAS_USUARIOS_USUARIO"
                       " FOREIGN KEY (USUARIO_ID) REFERENCES USUARIOS (USUARIO_ID)"),
        QStringLiteral("ALTER TABLE EMPRESAS_USUARIOS ADD CONSTRAINT FK_EMPRESAS_USUARIOS_EMPRESA"
                       " FOREIGN KEY (EMPRESA_ID) REFERENCES EMPRESAS (EMPRESA_ID)"),
    };
}

// Passes no procedures, so the role gets only SELECT on the three system tables.
QStringList systemPrivileges()
{
    return readOnlyRole(systemTableNames, {});
}

// Twelve tables with columns and defaults only. A null LINEA_ARTICULO_ID is allowed:
// PRECIO_CON_IMPTO then finds no line taxes, the sum is coalesced to 0, and a price of 50 stays
// 50. REGISTRY.PADRE_ID points at another row only by convention, since companyKeys gives it no
// foreign key.
QStringList companyTables()
{
    // Amounts are DOUBLE PRECISION, so prices and rates are binary fractions; only REDONDEAR 'S'
    // in PRECIO_CON_IMPTO brings a result back to two decimals.
    return {
        QStringLiteral("CREATE TABLE LINEAS_ARTICULOS ("
                       " LINEA_ARTICULO_ID INTEGER NOT NULL,"
                       " NOMBRE VARCHAR(50) NOT NULL)"),
        QStringLiteral("CREATE TABLE ARTICULOS ("
                       " ARTICULO_ID INTEGER NOT NULL,"
                       " NOMBRE VARCHAR(100) NOT NULL,"
                       // 'A': active; 'B': discontinued (dado de baja).
                       " ESTATUS VARCHAR(1) DEFAULT 'A' NOT NULL,"
                       " LINEA_ARTICULO_ID INTEGER,"
                       // 'KG' sold by weight; 'PZA' by the piece.
                       " UNIDAD_VENTA VARCHAR(3) DEFAULT 'KG' NOT NULL)"),
        QStringLiteral("CREATE TABLE CLAVES_ARTICULOS ("
                       " CLAVE_ARTICULO VARCHAR(20) NOT NULL,"
                       " ARTICULO_ID INTEGER NOT NULL,"
                       // 'P': the article's main key (listed first); 'S': secondary.
                       " ROL_CLAVE CHAR(1) DEFAULT 'S' NOT NULL)"),
        QStringLiteral("CREATE TABLE PRECIOS_EMPRESA ("
                       " PRECIO_EMPRESA_ID INTEGER NOT NULL,"
                       " NOMBRE VARCHAR(50) NOT NULL)"),
        QStringLiteral("CREATE TABLE PRECIOS_ARTICULOS ("
                       " ARTICULO_ID INTEGER NOT NULL,"
                       " PRECIO_EMPRESA_ID INTEGER NOT NULL,"
                       // Before taxes (pesos per sale unit).
                       " PRECIO DOUBLE PRECISION NOT NULL)"),
        QStringLiteral("CREATE TABLE IMPUESTOS ("
                       " IMPUESTO_ID INTEGER NOT NULL,"
                       " NOMBRE VARCHAR(50) NOT NULL,"
                       " PORCENTAJE DOUBLE PRECISION NOT NULL)"),
        // The taxes of a line's articles...
        QStringLiteral("CREATE TABLE IMPUESTOS_LINEAS ("
                       " LINEA_ARTICULO_ID INTEGER NOT NULL,"
                       " IMPUESTO_ID INTEGER NOT NULL)"),
        // ...unless the article has taxes of its own here.
        QStringLiteral("CREATE TABLE IMPUESTOS_ARTICULOS ("
                       " ARTICULO_ID INTEGER NOT NULL,"
                       " IMPUESTO_ID INTEGER NOT NULL)"),
        QStringLiteral("CREATE TABLE REGISTRY ("
                       " REGISTRY_ID INTEGER NOT NULL,"
                       " PADRE_ID INTEGER,"
                       " NOMBRE VARCHAR(50) NOT NULL,"
                       // 'C': folder; 'V': value in force; 'D': the ERP's default value.
                       " TIPO VARCHAR(1) NOT NULL,"
                       " VALOR VARCHAR(255))"),
        QStringLiteral("CREATE TABLE KTRQ_DEPARTAMENTOS ("
                       " DEPARTAMENTO_ID INTEGER NOT NULL,"
                       " NOMBRE VARCHAR(50) NOT NULL)"),
        QStringLiteral("CREATE TABLE KTRQ_DEPTOS_ARTICULOS ("
                       " DEPARTAMENTO_ID INTEGER NOT NULL,"
                       " ARTICULO_ID INTEGER NOT NULL)"),
        QStringLiteral("CREATE TABLE KTRQ_DEPTOS_LINEAS ("
                       " DEPARTAMENTO_ID INTEGER NOT NULL,"
                       " LINEA_ARTICULO_ID INTEGER NOT NULL)"),
    };
}

// Each primary key again comes before the foreign keys that use it: LINEAS_ARTICULOS before the
// articles' line key, ARTICULOS before the keys, prices and taxes that point at it, and
// PRECIOS_EMPRESA and IMPUESTOS before their references. The KTRQ tables get primary keys only, so
// their ids are not checked against other tables. UQ_REGISTRY_NOMBRE_TIPO lets a name appear once
// per TIPO across the whole table, not per folder: one 'V' and one 'D' row for the same NOMBRE
// pass, but two 'V' rows fail even under different parents.
QStringList companyKeys()
{
    return {
        QStringLiteral("ALTER TABLE LINEAS_ARTICULOS"
                       " ADD CONSTRAINT PK_LINEAS_ARTICULOS PRIMARY KEY (LINEA_ARTICULO_ID)"),
        QStringLiteral(
            "ALTER TABLE ARTICULOS ADD CONSTRAINT PK_ARTICULOS PRIMARY KEY (ARTICULO_ID)"),
        QStringLiteral(
            "ALTER TABLE ARTICULOS ADD CONSTRAINT CK_ARTICULOS_ID CHECK (ARTICULO_ID > 0)"),
        QStringLiteral("ALTER TABLE ARTICULOS"
                       " ADD CONSTRAINT CK_ARTICULOS_ESTATUS CHECK (ESTATUS IN ('A', 'B'))"),
        QStringLiteral("ALTER TABLE ARTICULOS ADD CONSTRAINT FK_ARTICULOS_LINEA FOREIGN KEY"
                       " (LINEA_ARTICULO_ID) REFERENCES LINEAS_ARTICULOS (LINEA_ARTICULO_ID)"),
        // Search by name: exact name and ORDER BY NOMBRE, prefix LIKE.
        QStringLiteral("CREATE INDEX IX_ARTICULOS_NOMBRE ON ARTICULOS (NOMBRE)"),
        // One key names one article: the key is the primary key, which also
        // serves the key search's ORDER BY and prefix LIKE.
        QStringLiteral("ALTER TABLE CLAVES_ARTICULOS"
                       " ADD CONSTRAINT PK_CLAVES_ARTICULOS PRIMARY KEY (CLAVE_ARTICULO)"),
        QStringLiteral("ALTER TABLE CLAVES_ARTICULOS"
                       " ADD CONSTRAINT CK_CLAVES_ARTICULOS_ROL CHECK (ROL_CLAVE IN ('P', 'S'))"),
        // Also the index of GET_CLAVE_ART's look-up by article.
        QStringLiteral("ALTER TABLE CLAVES_ARTICULOS ADD CONSTRAINT FK_CLAVES_ARTICULOS_ARTICULO"
                       " FOREIGN KEY (ARTICULO_ID) REFERENCES ARTICULOS (ARTICULO_ID)"),
        QStringLiteral("ALTER TABLE PRECIOS_EMPRESA"
                       " ADD CONSTRAINT PK_PRECIOS_EMPRESA PRIMARY KEY (PRECIO_EMPRESA_ID)"),
        // Price by article and list.
        QStringLiteral("ALTER TABLE PRECIOS_ARTICULOS ADD CONSTRAINT PK_PRECIOS_ARTICULOS"
                       " PRIMARY KEY (ARTICULO_ID, PRECIO_EMPRESA_ID)"),
        QStringLiteral("ALTER TABLE PRECIOS_ARTICULOS ADD CONSTRAINT FK_PRECIOS_ARTICULOS_ARTICULO"
                       " FOREIGN KEY (ARTICULO_ID) REFERENCES ARTICULOS (ARTICULO_ID)"),
        QStringLiteral("ALTER TABLE PRECIOS_ARTICULOS ADD CONSTRAINT FK_PRECIOS_ARTICULOS_LISTA"
                       " FOREIGN KEY (PRECIO_EMPRESA_ID) REFERENCES PRECIOS_EMPRESA"
                       " (PRECIO_EMPRESA_ID)"),
        QStringLiteral(
            "ALTER TABLE IMPUESTOS ADD CONSTRAINT PK_IMPUESTOS PRIMARY KEY (IMPUESTO_ID)"),
        QStringLiteral("ALTER TABLE IMPUESTOS_LINEAS ADD CONSTRAINT PK_IMPUESTOS_LINEAS"
                       " PRIMARY KEY (LINEA_ARTICULO_ID, IMPUESTO_ID)"),
        QStringLiteral("ALTER TABLE IMPUESTOS_LINEAS ADD CONSTRAINT FK_IMPUESTOS_LINEAS_LINEA"
                       " FOREIGN KEY (LINEA_ARTICULO_ID) REFERENCES LINEAS_ARTICULOS"
                       " (LINEA_ARTICULO_ID)"),
        QStringLiteral("ALTER TABLE IMPUESTOS_LINEAS ADD CONSTRAINT FK_IMPUESTOS_LINEAS_IMPUESTO"
                       " FOREIGN KEY (IMPUESTO_ID) REFERENCES IMPUESTOS (IMPUESTO_ID)"),
        QStringLiteral("ALTER TABLE IMPUESTOS_ARTICULOS ADD CONSTRAINT PK_IMPUESTOS_ARTICULOS"
                       " PRIMARY KEY (ARTICULO_ID, IMPUESTO_ID)"),
        QStringLiteral("ALTER TABLE IMPUESTOS_ARTICULOS ADD CONSTRAINT FK_IMPUESTOS_ART_ARTICULO"
                       " FOREIGN KEY (ARTICULO_ID) REFERENCES ARTICULOS (ARTICULO_ID)"),
        QStringLiteral("ALTER TABLE IMPUESTOS_ARTICULOS ADD CONSTRAINT FK_IMPUESTOS_ART_IMPUESTO"
                       " FOREIGN KEY (IMPUESTO_ID) REFERENCES IMPUESTOS (IMPUESTO_ID)"),
        QStringLiteral("ALTER TABLE REGISTRY ADD CONSTRAINT PK_REGISTRY PRIMARY KEY (REGISTRY_ID)"),
        QStringLiteral("ALTER TABLE REGISTRY ADD CONSTRAINT UQ_REGISTRY_NOMBRE_TIPO"
                       " UNIQUE (NOMBRE, TIPO)"),
        QStringLiteral("ALTER TABLE KTRQ_DEPARTAMENTOS"
                       " ADD CONSTRAINT PK_KTRQ_DEPARTAMENTOS PRIMARY KEY (DEPARTAMENTO_ID)"),
        QStringLiteral("ALTER TABLE KTRQ_DEPTOS_ARTICULOS ADD CONSTRAINT PK_KTRQ_DEPTOS_ARTICULOS"
                       " PRIMARY KEY (DEPARTAMENTO_ID, ARTICULO_ID)"),
        QStringLiteral("ALTER TABLE KTRQ_DEPTOS_LINEAS ADD CONSTRAINT PK_KTRQ_DEPTOS_LINEAS"
                       " PRIMARY KEY (DEPARTAMENTO_ID, LINEA_ARTICULO_ID)"),
    };
}

// The list order matters: each GRANT ... TO PROCEDURE names a procedure created earlier in it, and
// companyPrivileges can only grant EXECUTE once both exist. GET_CLAVE_ART sorts by ROL_CLAVE,
// where 'P' precedes 'S', then by key text, so an article with 'P' key 1001 and 'S' key
// 7501000000012 returns 1001 first.
QStringList companyProcedures()
{
    // PRECIO_CON_IMPTO taxes only when PRECIO_INCLUYE_IMPTO is 'N' and TIPO_VENTA is 'P'; any
    // other value, null included, leaves PRECIO_ART as it is. Own taxes replace the line's
    // whenever any IMPUESTOS_ARTICULOS row exists, even if their rates sum to 0. Example: own
    // rates 16 and 8 give TASA 24, so 50 becomes 50 * 124 / 100 = 62; with REDONDEAR 'S', 10.01 at
    // 16 % gives 11.6116, rounded to 11.61.
    return {
        // Every key of an article, its main key first. The input is not named
        // ARTICULO_ID because the output is, and the two may not share a name.
        QStringLiteral("CREATE PROCEDURE GET_CLAVE_ART (ID_ARTICULO INTEGER)\n"
                       "RETURNS (CLAVE_ARTICULO VARCHAR(20), ARTICULO_ID INTEGER)\n"
                       "AS\n"
                       "BEGIN\n"
                       "  FOR SELECT C.CLAVE_ARTICULO, C.ARTICULO_ID\n"
                       "      FROM CLAVES_ARTICULOS C\n"
                       "      WHERE C.ARTICULO_ID = :ID_ARTICULO\n"
                       "      ORDER BY C.ROL_CLAVE, C.CLAVE_ARTICULO\n"
                       "      INTO :CLAVE_ARTICULO, :ARTICULO_ID\n"
                       "  DO\n"
                       "    SUSPEND;\n"
                       "END"),
        // The price with the article's taxes: its own (IMPUESTOS_ARTICULOS) when
        // it has any, else its line's.
        //   PRECIO_INCLUYE_IMPTO 'S': PRECIO_ART already holds the taxes and is
        //     returned as it is; 'N': the taxes are added.
        //   TIPO_VENTA 'P': sale to the public, taxed; 'E': exempt sale, no taxes.
        //   REDONDEAR 'S': the result is rounded to cents.
        // The taxes are applied as PRECIO_ART * (100 + rate) / 100 so that whole
        // prices and rates give exact results (100 at 16 % is 116, not 115.99...).
        QStringLiteral("CREATE PROCEDURE PRECIO_CON_IMPTO (\n"
                       "  ARTICULO_ID INTEGER,\n"
                       "  PRECIO_ART DOUBLE PRECISION,\n"
                       "  PRECIO_INCLUYE_IMPTO CHAR(1),\n"
                       "  TIPO_VENTA CHAR(1),\n"
                       "  REDONDEAR CHAR(1))\n"
                       "RETURNS (PRECIO DOUBLE PRECISION)\n"
                       "AS\n"
                       "DECLARE TASA DOUBLE PRECISION = 0;\n"
                       "BEGIN\n"
                       "  PRECIO = PRECIO_ART;\n"
                       "  IF (PRECIO_INCLUYE_IMPTO = 'N' AND TIPO_VENTA = 'P') THEN\n"
                       "  BEGIN\n"
                       "    IF (EXISTS (SELECT 1 FROM IMPUESTOS_ARTICULOS IA\n"
                       "                WHERE IA.ARTICULO_ID = :ARTICULO_ID)) THEN\n"
                       "      SELECT COALESCE(SUM(I.PORCENTAJE), 0)\n"
                       "        FROM IMPUESTOS_ARTICULOS IA\n"
                       "        JOIN IMPUESTOS I ON (I.IMPUESTO_ID = IA.IMPUESTO_ID)\n"
                       "        WHERE IA.ARTICULO_ID = :ARTICULO_ID\n"
                       "        INTO :TASA;\n"
                       "    ELSE\n"
                       "      SELECT COALESCE(SUM(I.PORCENTAJE), 0)\n"
                       "        FROM ARTICULOS A\n"
                       "        JOIN IMPUESTOS_LINEAS IL"
                       " ON (IL.LINEA_ARTICULO_ID = A.LINEA_ARTICULO_ID)\n"
                       "        JOIN IMPUESTOS I ON (I.IMPUESTO_ID = IL.IMPUESTO_ID)\n"
                       "        WHERE A.ARTICULO_ID = :ARTICULO_ID\n"
                       "        INTO :TASA;\n"
                       "    PRECIO = PRECIO_ART * (100 + TASA) / 100;\n"
                       "  END\n"
                       "  IF (REDONDEAR = 'S') THEN\n"
                       "    PRECIO = ROUND(PRECIO, 2);\n"
                       "END"),
        // What the procedures read, granted to them so that they work for
        // every caller allowed to execute them.
        QStringLiteral("GRANT SELECT ON CLAVES_ARTICULOS TO PROCEDURE GET_CLAVE_ART"),
        QStringLiteral("GRANT SELECT ON ARTICULOS TO PROCEDURE PRECIO_CON_IMPTO"),
        QStringLiteral("GRANT SELECT ON IMPUESTOS TO PROCEDURE PRECIO_CON_IMPTO"),
        QStringLiteral("GRANT SELECT ON IMPUESTOS_LINEAS TO PROCEDURE PRECIO_CON_IMPTO"),
        QStringLiteral("GRANT SELECT ON IMPUESTOS_ARTICULOS TO PROCEDURE PRECIO_CON_IMPTO"),
    };
}

// Names the two procedures companyProcedures creates; the role gets EXECUTE on both as well as
// SELECT on the twelve company tables, so this list must run after the procedures exist.
QStringList companyPrivileges()
{
    return readOnlyRole(companyTableNames,
                        {QStringLiteral("GET_CLAVE_ART"), QStringLiteral("PRECIO_CON_IMPTO")});
}

} // namespace pesavanti::demoerp::schema
