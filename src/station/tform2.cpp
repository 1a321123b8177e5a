/*
 * Builds the about window: a fixed-size, borderless dialog whose whole client area is one label
 * showing a card painted in code. The label lets mouse events pass through, so releasing a button
 * anywhere on the window accepts the dialog and closes it. productCard is static, so the card can
 * be drawn without creating the window.
 */
#include "station/tform2.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>

namespace pesavanti::station {

namespace {

// The card is painted at exactly the window's size, so the scaling in the constructor keeps it
// pixel for pixel; change both values together.
constexpr int CardWidth = 419; // px, the window's client area
constexpr int CardHeight = 273;

} // namespace

TForm2::TForm2(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("TForm2"));
    setFixedSize(CardWidth, CardHeight);
    auto *image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image1"));
    image->setGeometry(rect());
    image->setPixmap(QPixmap::fromImage(productCard())
                         .scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    image->setAlignment(Qt::AlignCenter);
    image->setCursor(Qt::PointingHandCursor);
    image->setAttribute(Qt::WA_TransparentForMouseEvents); // clicks reach the window
    setCursor(Qt::PointingHandCursor);
}

void TForm2::mouseReleaseEvent(QMouseEvent *)
{
    // Any button's release closes the dialog with an Accepted result; a press alone does nothing.
    accept();
}

QImage TForm2::productCard()
{
    // The image starts uninitialised; the gradient fill below covers every pixel, so nothing
    // undefined shows.
    QImage card(CardWidth, CardHeight, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&card);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(0, 0, 0, CardHeight);
    background.setColorAt(0, QColor(166, 202, 240));
    background.setColorAt(1, QColor(32, 64, 128));
    painter.fillRect(card.rect(), background);

    // A scale pan with a label coming out of it.
    painter.setPen(QPen(Qt::white, 3));
    painter.drawLine(60, 150, 140, 150);
    painter.drawLine(100, 150, 100, 190);
    painter.drawRect(70, 190, 60, 12);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(118, 96, 46, 30, 4, 4);
    painter.setPen(QPen(Qt::black, 1));
    // Draws 12 black stripes, at x = 124, 127, … 157, inside the white label drawn above.
    for (int x = 124; x < 158; x += 3)
        painter.drawLine(x, 102, x, 118);

    painter.setPen(Qt::white);
    QFont title(QStringLiteral("Arial"));
    title.setBold(true);
    title.setPixelSize(40);
    painter.setFont(title);
    painter.drawText(QRect(180, 70, 230, 50), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Pesavanti"));
    QFont text(QStringLiteral("Arial"));
    text.setPixelSize(14);
    painter.setFont(text);
    painter.drawText(QRect(180, 120, 230, 60), Qt::AlignLeft | Qt::TextWordWrap,
                     QStringLiteral("Módulo impresión de etiquetas\npara productos a granel"));
    text.setPixelSize(12);
    painter.setFont(text);
    painter.drawText(QRect(20, 230, 380, 30), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Versión 1.01.00 · Orbisdale · para Norvelta ERP"));
    return card;
}

} // namespace pesavanti::station
