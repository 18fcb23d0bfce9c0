#pragma once

#include <string_view>

#include "texts/text_id.h"

namespace kq {

// The words of every text in every language of the catalogue, English first, then the languages
// in the order of Language (generated from the catalogue's files by kq_gen_texts).
extern const std::string_view kCatalogue[kCatalogueLanguages][kTextCount];

}  // namespace kq
