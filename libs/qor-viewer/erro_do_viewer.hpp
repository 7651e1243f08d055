#pragma once
// The one error of the viewer side of a session. Connection set-up, the
// session loop, the handling of the host's control messages, the video path
// and the PPM writer return it; the tab shows `texto()` to the person.
// Variants that carry another module's error show that error's own text.
#include <chrono>
#include <concepts>
#include <filesystem>
#include <string>
#include <system_error>
#include <variant>

#include "qor-files/erro.hpp"
#include "qor-proto/peer_id.hpp"
#include "qor-transport/erro_de_transporte.hpp"
#include "qor-video/erro_video.hpp"

namespace qor::viewer {

namespace erro_do_viewer {
struct IdInvalido { proto::IdError erro; };
struct Recusada {};
struct SemResposta { std::chrono::nanoseconds espera; };
struct SinalizacaoCaiu {};
struct Outro { std::string texto; };
struct SemVideo { std::chrono::nanoseconds espera; };
// `codec`: the MIME name the host sends, or "nenhum"; `lista`: the text of
// the decodable list (texto_dos_codecs).
struct CodecNaoDecodificavel { std::string codec; std::string lista; };
struct QuadroInconsistente { std::string texto; };
struct ControleInvalido { std::string texto; };
// `caminho` as the system shows it; `erro` in the transfer engine's form,
// "… (os error N)".
struct Io { std::string caminho; files::ErroDeES erro; };
}  // namespace erro_do_viewer

class ErroDoViewer {
 public:
  using Variante =
      std::variant<erro_do_viewer::IdInvalido, erro_do_viewer::Recusada, erro_do_viewer::SemResposta,
                   erro_do_viewer::SinalizacaoCaiu, erro_do_viewer::Outro, erro_do_viewer::SemVideo,
                   erro_do_viewer::CodecNaoDecodificavel, transport::ErroDeTransporte, video::ErroVideo,
                   files::ErroTransferencia, erro_do_viewer::QuadroInconsistente, erro_do_viewer::ControleInvalido,
                   erro_do_viewer::Io>;

  // Wraps a variant, or another module's error unchanged.
  template <class V>
    requires std::constructible_from<Variante, V>
  ErroDoViewer(V v) : v_(std::move(v)) {}

  static ErroDoViewer quadro_inconsistente(std::string texto) {
    return erro_do_viewer::QuadroInconsistente{std::move(texto)};
  }
  // A failed file-system call on `caminho`; `ec` is the system's number.
  static ErroDoViewer io(const std::filesystem::path& caminho, std::error_code ec);

  const Variante& variante() const { return v_; }
  template <class V>
  bool eh() const {
    return std::holds_alternative<V>(v_);
  }
  template <class V>
  const V* como() const {
    return std::get_if<V>(&v_);
  }
  std::string texto() const;

 private:
  Variante v_;
};

// "120s", "1.5s", "250ms", "1.5ms", "20µs", "5ns": the largest unit in which
// the value is at least 1, with only the fractional digits it needs.
std::string texto_da_duracao(std::chrono::nanoseconds d);

}  // namespace qor::viewer
