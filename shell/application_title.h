#pragma once

#include <QString>

namespace tl {

inline constexpr auto kProductName = "Tessellink";

// The caption of message and input boxes that give none of their own: the product name
// cut before its last blank, and again while longer than 40 characters. A name without
// a blank is used as it stands.
QString ApplicationTitleOf(const QString& productName);

// Sets the process-wide application title from the product name.
void SetApplicationTitle();

// The application title; the product name until SetApplicationTitle has run.
QString ApplicationTitle();

} // namespace tl
