#pragma once

#include "demofixtures.h"

#include <QStringList>

// The rows of the demo ERP as INSERT statements, for the tables of schema.h.
namespace pesavanti::demoerp {

QStringList systemContent();

// The company's articles, keys, prices, taxes, departments and REGISTRY rows.
QStringList companyContent(const DemoCompany &company);

// How many articles companyContent() writes for the company, and the highest
// ARTICULO_ID among them.
int demoArticleCount(const DemoCompany &company);
int lastDemoArticleId(const DemoCompany &company);

} // namespace pesavanti::demoerp
