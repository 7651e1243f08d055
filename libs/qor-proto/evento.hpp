#pragma once
// A message from the privileged helper to the host session in the user's
// window: the JSON payload of one type-1 frame, an object tagged "e":
// {"e":"apresentado","versao":1,"como_system":true}. Video frames and
// sharpness passes travel in frames of their own types and are not events.
//
// What answers what: Apresentado or Erro answers the first request;
// VideoIniciado or Erro answers IniciarVideo; Telas answers EnumerarTelas;
// Erro a failed AbrirEntrada or CtrlAltDel; EntradaMorreu an input request
// that found the helper's input thread gone. Geometria, and Erro with
// "a captura terminou", come unasked while video runs.
#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qor-json/tipos.hpp"
#include "qor-proto/sinalizacao_tipos.hpp"
#include "qor-proto/tela_info.hpp"

namespace qor::proto {

// The codec of the helper encoder's frames, in the order of CodecKind: the
// window compares the two by position.
enum class CodecNoCanal : std::uint8_t { Vp8, H264 };

constexpr bool mesmo_codec(CodecNoCanal no_canal, CodecKind anunciado) {
  return static_cast<std::uint8_t>(no_canal) == static_cast<std::uint8_t>(anunciado);
}

// One screen of the host on the virtual desktop; x and y are negative left
// of or above the primary screen. "tela" at (0, 0) when the helper cannot
// list the monitors.
struct GeometriaDaTela {
  std::uint32_t largura = 0;
  std::uint32_t altura = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::string nome;
  friend bool operator==(const GeometriaDaTela&, const GeometriaDaTela&) = default;
};

struct Evento {
  // No member initialisers in a first alternative: the variant asks whether it
  // is default-constructible before they are parsed. Value-initialise it.
  struct Apresentado {
    std::uint32_t versao;
    bool como_system;  // the helper's process runs as LocalSystem
    friend bool operator==(const Apresentado&, const Apresentado&) = default;
  };
  struct VideoIniciado {
    CodecNoCanal codec = CodecNoCanal::Vp8;
    GeometriaDaTela tela;
    friend bool operator==(const VideoIniciado&, const VideoIniciado&) = default;
  };
  // The capture moved to a screen of another geometry.
  struct Geometria {
    GeometriaDaTela tela;
    friend bool operator==(const Geometria&, const Geometria&) = default;
  };
  struct Telas {
    std::vector<TelaInfo> telas;  // empty when the screens cannot be listed
    friend bool operator==(const Telas&, const Telas&) = default;
  };
  struct EntradaSemDesktop {
    std::string motivo;
    friend bool operator==(const EntradaSemDesktop&, const EntradaSemDesktop&) = default;
  };
  struct EntradaMorreu {
    friend bool operator==(const EntradaMorreu&, const EntradaMorreu&) = default;
  };
  struct Erro {
    std::string mensagem;
    friend bool operator==(const Erro&, const Erro&) = default;
  };

  std::variant<Apresentado, VideoIniciado, Geometria, Telas, EntradaSemDesktop, EntradaMorreu, Erro> v;

  friend bool operator==(const Evento&, const Evento&) = default;
};

std::string texto_do_evento(const Evento& e);
// The whole type-1 frame, or the frame layer's text when the JSON passes the
// ceiling (nothing is then to be written).
std::expected<std::vector<std::uint8_t>, std::string> moldura_de_evento(const Evento& e);
// The payload of a received type-1 frame.
json::Resultado<Evento> evento_da_moldura(std::span<const std::uint8_t> payload);
json::Resultado<Evento> evento_da_moldura(std::string_view payload);

}  // namespace qor::proto

template <>
struct qor::json::Nomes<qor::proto::CodecNoCanal> {
  static constexpr std::array<std::string_view, 2> nomes = {"vp8", "h264"};
};

template <>
struct qor::json::Registro<qor::proto::GeometriaDaTela> {
  using T = qor::proto::GeometriaDaTela;
  static constexpr std::string_view nome = "GeometriaDaTela";
  static constexpr auto campos = std::tuple{campo("largura", &T::largura), campo("altura", &T::altura),
                                            campo("x", &T::x), campo("y", &T::y), campo("nome", &T::nome)};
};

template <>
struct qor::json::Etiquetado<qor::proto::Evento> {
  static constexpr std::string_view nome = "Evento";
  static constexpr std::string_view chave = "e";
  static constexpr std::array<std::string_view, 7> nomes = {
      "apresentado", "video_iniciado", "geometria", "telas", "entrada_sem_desktop", "entrada_morreu", "erro"};
};

template <>
struct qor::json::Envelope<qor::proto::Evento::Geometria> {
  static constexpr auto membro = &qor::proto::Evento::Geometria::tela;
};

#define QOR_REGISTRO_DE_EVENTO(Variante, ...)                \
  template <>                                                \
  struct qor::json::Registro<qor::proto::Evento::Variante> { \
    using T = qor::proto::Evento::Variante;                  \
    static constexpr std::string_view nome = #Variante;      \
    static constexpr auto campos = std::tuple{__VA_ARGS__};  \
  }

QOR_REGISTRO_DE_EVENTO(Apresentado, campo("versao", &T::versao), campo("como_system", &T::como_system));
QOR_REGISTRO_DE_EVENTO(VideoIniciado, campo("codec", &T::codec), campo("tela", &T::tela));
QOR_REGISTRO_DE_EVENTO(Telas, campo("telas", &T::telas));
QOR_REGISTRO_DE_EVENTO(EntradaSemDesktop, campo("motivo", &T::motivo));
QOR_REGISTRO_DE_EVENTO(Erro, campo("mensagem", &T::mensagem));

#undef QOR_REGISTRO_DE_EVENTO
