#pragma once
// The interface language. Every interface text is written in Portuguese where
// it is used and passes through `traduzir`, which gives its English form while
// the process-wide language flag says English. The flag is one byte, written
// only on the main thread, read on any thread without a lock; texts already
// made keep the language they were made in.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qor::app {

struct LinhaDeTraducao {
  std::string_view portugues;
  std::string_view ingles;
};

inline constexpr std::size_t kLinhasDeTraducao = 371;
// Sorted by the bytes of `portugues`, each key once.
extern const std::array<LinhaDeTraducao, kLinhasDeTraducao> tabela_de_traducao;

// 1 is English; any other value Portuguese.
void definir_flag_de_idioma(std::uint8_t flag);
bool interface_em_ingles();

// The English text of the row whose Portuguese text is exactly `texto` while
// the flag says English; `texto` itself otherwise and when no row matches.
// A fixed number of comparisons for the table's size; nothing is copied, so
// a returned `texto` lives as long as the caller's text.
std::string_view traduzir(std::string_view texto);
// For the toolkit's labels: the table's texts end in a zero as literals do.
const char* traduzir(const char* texto);

}  // namespace qor::app
