// The diagnostic form of control messages, as log lines and error texts show
// them.
#include <gtest/gtest.h>

#include "qor-control/controle.hpp"
#include "qor-proto/depuracao.hpp"

namespace qor::control {
namespace {

using C = Controle;

TEST(Depuracao, mensagens_de_controle) {
  HashConteudo h;
  for (std::size_t i = 0; i < h.bytes.size(); ++i) h.bytes[i] = static_cast<std::uint8_t>(i);
  struct Caso {
    Controle mensagem;
    std::string_view esperado;
  };
  const Caso casos[] = {
      {{C::Entrada{{proto::InputEvent::MouseMove{10, 20}}}}, "Entrada(MouseMove { x: 10, y: 20 })"},
      {{C::Entrada{{proto::InputEvent::Key{proto::Key::ArrowUp, true}}}}, "Entrada(Key { key: ArrowUp, pressed: true })"},
      {{C::CtrlAltDel{}}, "CtrlAltDel"},
      {{C::PedirKeyframe{}}, "PedirKeyframe"},
      {{C::Tela{1920, 1080, -1920, 0, "tela"}}, R"(Tela { largura: 1920, altura: 1080, x: -1920, y: 0, nome: "tela" })"},
      {{C::Nack{7, {}}}, "Nack { frame_id: 7, fragmentos: [] }"},
      {{C::TelasDisponiveis{{{1, "a", 2, 3, true}}}},
       R"(TelasDisponiveis { telas: [TelaInfo { id: 1, nome: "a", largura: 2, altura: 3, primary: true }] })"},
      {{C::ConteudoDiretorio{"/", std::nullopt, {{"a", false, 12}}}},
       R"(ConteudoDiretorio { caminho: "/", pai: None, entradas: [EntradaFs { nome: "a", eh_diretorio: false, tamanho: 12 }] })"},
      {{C::Cursor{1, 2, 3, FormaCursor{1, 1, 0, 0, "AAAA"}}},
       R"(Cursor { x: 1, y: 2, serial: 3, forma: Some(FormaCursor { largura: 1, altura: 1, hotspot_x: 0, hotspot_y: 0, pixels_argb_b64: "AAAA" }) })"},
      {{C::ClipboardArquivosOferta{1, {{"a", 12}}}},
       R"(ClipboardArquivosOferta { grupo: 1, arquivos: [ArquivoOfertado { nome: "a", tamanho: 12 }] })"},
      {{C::Chat{"diz \"oi\"\n"}}, R"(Chat { texto: "diz \"oi\"\n" })"},
      {{C::Clipboard{{7, {ClipboardConteudo::Texto{"x"}}}}},
       R"(Clipboard(ClipboardMensagem { seq: 7, conteudo: Texto { texto: "x" } }))"},
      {{C::Clipboard{{8, {ClipboardConteudo::Arquivos{{{"a", {111, 105}}}}}}}},
       R"(Clipboard(ClipboardMensagem { seq: 8, conteudo: Arquivos { arquivos: [ArquivoClipboard { nome: "a", dados: [111, 105] }] } }))"},
      {{C::Arquivo{{Mensagem::Oferta{{7}, "a", 3, h, MarcaClipboard{3, 2, 1}}}}},
       "Arquivo(Oferta { id: TransferId(7), nome: \"a\", tamanho: 3, hash: Some(HashConteudo([0, 1, 2, 3, 4, 5, 6, 7, 8, "
       "9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31])), "
       "clipboard: Some(MarcaClipboard { grupo: 3, total: 2, indice: 1 }) })"},
      {{C::Arquivo{{Mensagem::Recusa{{7}, {MotivoRecusa::GrandeDemais{10}}}}}},
       "Arquivo(Recusa { id: TransferId(7), motivo: GrandeDemais { limite: 10 } })"},
      {{C::Arquivo{{Mensagem::Recusa{{7}, {MotivoRecusa::JaExiste{}}}}}}, "Arquivo(Recusa { id: TransferId(7), motivo: JaExiste })"},
      {{C::Arquivo{{Mensagem::Bloco{{1}, 0, {{1, 35}}}}}}, "Arquivo(Bloco { id: TransferId(1), indice: 0, dados: [1, 35] })"},
      {{C::Arquivo{{Mensagem::Fim{{9}, std::nullopt}}}}, "Arquivo(Fim { id: TransferId(9), hash: None })"},
  };
  for (const auto& c : casos) EXPECT_EQ(proto::depuracao(c.mensagem), c.esperado);
}

}  // namespace
}  // namespace qor::control
