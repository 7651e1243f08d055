/*
 * Pins the exact wording of viewer errors and durations, and the layout of the variant behind
 * them. Expected texts of the viewer's own errors are written out in full, while those of other
 * modules are obtained from the module itself, so a change of wording there does not break these
 * tests. The last test checks that a wrapped error comes back equal to the one put in.
 */
#include "qor-viewer/erro_do_viewer.hpp"

#include <cerrno>
#include <vector>

#include <gtest/gtest.h>

namespace qor::viewer {
namespace {

using namespace std::chrono_literals;

TEST(TextoDaDuracao, UsaAMaiorUnidadeEmQueOValorPassaDeUmESoOsDecimaisPrecisos) {
  struct Caso {
    std::chrono::nanoseconds d;
    const char* texto;
  };
  // Covers both sides of the unit boundaries: 999 ms stays in milliseconds while 1 s moves up, and
  // 1001 ns becomes "1.001µs" because the remainder 1 is padded to three digits.
  const std::vector<Caso> casos{
      {120s, "120s"},   {1500ms, "1.5s"},     {30s, "30s"},           {250ms, "250ms"},
      {1500us, "1.5ms"}, {20us, "20µs"},       {5ns, "5ns"},           {0ns, "0ns"},
      {1s, "1s"},       {999ms, "999ms"},     {1000000001ns, "1.000000001s"}, {1001ns, "1.001µs"},
  };
  for (const auto& c : casos) EXPECT_EQ(texto_da_duracao(c.d), c.texto) << c.d.count() << "ns";
}

TEST(ErroDoViewer, CadaVarianteMostraSeuTextoEOsErrosDeOutrosModulosOProprio) {
  struct Caso {
    ErroDoViewer erro;
    std::string texto;
  };
  // Fourteen cases for thirteen alternatives, since the codec error appears twice. From the second
  // one on, a case's position is therefore one more than its variant index.
  const std::vector<Caso> casos{
      {erro_do_viewer::IdInvalido{proto::PeerId::from_str("12a").error()},
       "ID do host inválido: " + proto::PeerId::from_str("12a").error().texto()},
      {erro_do_viewer::Recusada{}, "o host recusou a conexão"},
      {erro_do_viewer::SemResposta{30s}, "o host não respondeu ao pedido de conexão em 30s"},
      {erro_do_viewer::SinalizacaoCaiu{}, "a sinalização caiu antes de o canal direto subir"},
      {erro_do_viewer::Outro{"qualquer coisa"}, "qualquer coisa"},
      {erro_do_viewer::SemVideo{1500ms}, "nenhum quadro de vídeo chegou em 1.5s"},
      {erro_do_viewer::CodecNaoDecodificavel{"nenhum", "nenhum codec"},
       "o host está transmitindo em nenhum, e este viewer decodifica nenhum codec. Use um host que produza nenhum "
       "codec"},
      {erro_do_viewer::CodecNaoDecodificavel{"video/VP8", "video/H264"},
       "o host está transmitindo em video/VP8, e este viewer decodifica video/H264. Use um host que produza "
       "video/H264"},
      {transport::ErroDeTransporte(transport::erro::SinalizacaoEncerrada{}),
       transport::ErroDeTransporte(transport::erro::SinalizacaoEncerrada{}).texto()},
      {video::ErroVideo::codec("unidade ruim"), video::ErroVideo::codec("unidade ruim").texto()},
      {files::violacao("bloco fora de ordem"), files::violacao("bloco fora de ordem").texto()},
      {ErroDoViewer::quadro_inconsistente("dimensões zeradas: 0x2"),
       "quadro decodificado inconsistente: dimensões zeradas: 0x2"},
      {erro_do_viewer::ControleInvalido{"ao desserializar: x"},
       "mensagem de controle inválida vinda do host: ao desserializar: x"},
      {ErroDoViewer::io("/tmp/x/quadro-0000.ppm", std::error_code(ENOENT, std::generic_category())),
       "erro de E/S em /tmp/x/quadro-0000.ppm: No such file or directory (os error 2)"},
  };
  for (const auto& c : casos) EXPECT_EQ(c.erro.texto(), c.texto);
  // Thirteen variants, in the order the tab and the supervisor rely on.
  EXPECT_EQ(std::variant_size_v<ErroDoViewer::Variante>, 13u);
  // Spot checks of the order: SemResposta sits at index 2 and Io, the last case, at 12. Inserting
  // an alternative before either one shifts its index.
  EXPECT_EQ(casos[2].erro.variante().index(), 2u);
  EXPECT_EQ(casos.back().erro.variante().index(), 12u);
}

TEST(ErroDoViewer, GuardaOsErrosDeOutrosModulosSemMudarNada) {
  auto original = files::violacao("x");
  // The implicit converting constructor copies the error into the variant, so original remains
  // available for the comparison.
  ErroDoViewer e = original;
  // como returns null when another alternative is held, so this must pass before the pointer is
  // dereferenced.
  ASSERT_NE(e.como<files::ErroTransferencia>(), nullptr);
  EXPECT_EQ(*e.como<files::ErroTransferencia>(), original);
  ErroDoViewer v = video::ErroVideo::configuracao_invalida("y");
  ASSERT_NE(v.como<video::ErroVideo>(), nullptr);
  EXPECT_EQ(*v.como<video::ErroVideo>(), video::ErroVideo::configuracao_invalida("y"));
}

}  // namespace
}  // namespace qor::viewer
