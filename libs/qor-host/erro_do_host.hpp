#pragma once
// The host side's one error: the host session, its capture, encoder, input
// injection and recording, the helper's resources and the host's checks of
// its settings. Errors of lower layers are wrapped whole and shown after the
// host's own words.
#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>

#include "qor-capture/erro_captura.hpp"
#include "qor-input/erro_entrada.hpp"
#include "qor-session/config_error.hpp"
#include "qor-transport/erro_de_transporte.hpp"
#include "qor-video/erro_video.hpp"

namespace qor::host {

struct ErroDoHost {
  // Shown with the explanation of what this machine's graphic session lacks,
  // worked out from the environment each time the text is shown.
  struct Captura {
    capture::ErroCaptura erro;
  };
  struct Entrada {
    input::ErroEntrada erro;
  };
  struct ResolucaoImpar {
    std::uint32_t largura = 0;
    std::uint32_t altura = 0;
  };
  struct Transporte {
    transport::ErroDeTransporte erro;
  };
  struct Video {
    video::ErroVideo erro;
  };
  // The errno of the failed write.
  struct Gravacao {
    int codigo = 0;
  };
  struct SinalizacaoEmbutida {
    std::string texto;
  };
  struct Politica {
    session::ConfigError erro;
  };
  struct NaoSupervisionadoSemSenha {};
  struct SenhaNaoConfere {
    std::filesystem::path arquivo;
  };
  struct AprovacaoSemTerminal {};
  struct DownloadsInvalido {
    std::filesystem::path pasta;
    int codigo = 0;
  };
  struct FpsInvalido {
    std::uint32_t valor = 0;
  };
  struct BitrateInvalido {
    std::uint32_t kbps = 0;
  };
  struct EncerradaPeloOutroLado {};
  struct SinalizacaoCaiu {};
  struct ArquivoDeId {
    std::filesystem::path arquivo;
    int codigo = 0;
  };
  struct IdInvalido {
    std::filesystem::path arquivo;
    std::string conteudo;
  };
  struct IdEmUso {
    std::string id;
  };

  std::variant<Captura, Entrada, ResolucaoImpar, Transporte, Video, Gravacao, SinalizacaoEmbutida, Politica,
               NaoSupervisionadoSemSenha, SenhaNaoConfere, AprovacaoSemTerminal, DownloadsInvalido, FpsInvalido,
               BitrateInvalido, EncerradaPeloOutroLado, SinalizacaoCaiu, ArquivoDeId, IdInvalido, IdEmUso>
      v;

  template <class V>
  bool eh() const {
    return std::holds_alternative<V>(v);
  }
  std::string texto() const;
};

}  // namespace qor::host
