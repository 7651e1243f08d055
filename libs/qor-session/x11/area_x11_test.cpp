// The X11 clipboard against a real server, with xclip as the other program:
// sequence numbers, large values both ways (INCR), the file list formats,
// our own windows, a silent owner and an unreachable display.
#include "qor-session/x11/area_x11.hpp"

#include <gtest/gtest.h>

#include "qor-session/clipboard/clipboard_local.hpp"
#include "qor-session/testes/areas.hpp"

#include <X11/Xlib.h>

namespace qor::session {
namespace {

using testes::XclipNoXvfb;

std::unique_ptr<XclipNoXvfb> iniciar() {
  auto x = XclipNoXvfb::iniciar();
  if (!x) ADD_FAILURE() << x.error();
  return x ? std::move(*x) : nullptr;
}

TEST(AreaX11, CadaNovoDonoAvancaASequenciaEONossoTextoSeLeDaMemoria) {
  auto x = iniciar();
  ASSERT_TRUE(x);
  const auto s0 = x->x11().sequencia();
  ASSERT_TRUE(s0);
  ASSERT_TRUE(x->copiar_texto("primeiro"));
  const auto s1 = x->x11().sequencia();
  ASSERT_TRUE(s1);
  EXPECT_NE(*s1, *s0);
  auto t = x->x11().ler_texto();
  ASSERT_TRUE(t) << t.error().texto();
  EXPECT_EQ(*t, "primeiro");
  EXPECT_EQ(x->x11().sequencia(), s1) << "reading changes nothing";

  ASSERT_TRUE(x->x11().escrever_texto("nosso"));
  EXPECT_NE(x->x11().esperar_sequencia_alem(s1, std::chrono::seconds(20)), s1);
  auto nosso = x->x11().ler_texto();
  ASSERT_TRUE(nosso);
  EXPECT_EQ(*nosso, "nosso");
  auto visto = x->xclip_saida("UTF8_STRING");
  ASSERT_TRUE(visto) << visto.error();
  EXPECT_EQ(*visto, "nosso");
}

TEST(AreaX11, TresMiBAtravessamNosDoisSentidos) {
  auto x = iniciar();
  ASSERT_TRUE(x);
  std::string grande(3 * 1024 * 1024, '\0');
  for (std::size_t i = 0; i < grande.size(); ++i) grande[i] = static_cast<char>('a' + i % 26);
  grande[1234567] = 'Z';

  ASSERT_TRUE(x->x11().escrever_texto(grande));
  auto lido_por_xclip = x->xclip_saida("UTF8_STRING");
  ASSERT_TRUE(lido_por_xclip) << lido_por_xclip.error();
  EXPECT_TRUE(*lido_por_xclip == grande) << "xclip read " << lido_por_xclip->size() << " bytes";

  grande[7] = 'Y';
  ASSERT_TRUE(x->copiar_texto(grande));
  auto lido = x->x11().ler_texto();
  ASSERT_TRUE(lido) << lido.error().texto();
  ASSERT_TRUE(*lido);
  EXPECT_TRUE(**lido == grande) << "we read " << (*lido)->size() << " bytes";
}

TEST(AreaX11, ArquivosPublicadosSaoUmaListaDeUrisEUmaCopiaParaOGnome) {
  auto x = iniciar();
  ASSERT_TRUE(x);
  const std::vector<std::filesystem::path> tres = {"/tmp/a b", "/tmp/ç%", "/tmp/c"};
  ASSERT_TRUE(x->x11().escrever_caminhos(tres));
  auto uris = x->xclip_saida("text/uri-list");
  ASSERT_TRUE(uris) << uris.error();
  EXPECT_EQ(*uris, "file:///tmp/a%20b\r\nfile:///tmp/%C3%A7%25\r\nfile:///tmp/c\r\n");
  auto gnome = x->xclip_saida("x-special/gnome-copied-files");
  ASSERT_TRUE(gnome) << gnome.error();
  EXPECT_EQ(*gnome, "copy\nfile:///tmp/a%20b\nfile:///tmp/%C3%A7%25\nfile:///tmp/c");
  auto alvos = x->xclip_saida("TARGETS");
  ASSERT_TRUE(alvos) << alvos.error();
  EXPECT_NE(alvos->find("text/uri-list"), std::string::npos) << *alvos;

  // A list copied by another program in the gnome form alone counts as files.
  ASSERT_TRUE(x->xclip_entrada("x-special/gnome-copied-files", "copy\nfile:///tmp/g%C3%A7"));
  auto tem = x->x11().tem_arquivos();
  ASSERT_TRUE(tem) << tem.error().texto();
  EXPECT_TRUE(*tem);
  auto lidos = x->x11().ler_caminhos();
  ASSERT_TRUE(lidos) << lidos.error().texto();
  EXPECT_EQ(*lidos, std::vector<std::filesystem::path>{"/tmp/gç"});
}

TEST(AreaX11, UmaJanelaDesteProcessoNuncaEConvertidaEUmDonoMudoEIndisponivel) {
  auto x = iniciar();
  ASSERT_TRUE(x);
  Display* d = XOpenDisplay(x->xvfb().nome().c_str());
  ASSERT_TRUE(d);
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);

  // A window of ours that would never answer: read as empty, at once.
  registrar_janela_do_processo(w);
  auto antes = x->x11().sequencia();
  XSetSelectionOwner(d, clipboard, w, CurrentTime);
  XSync(d, False);
  ASSERT_NE(x->x11().esperar_sequencia_alem(antes, std::chrono::seconds(20)), antes);
  auto texto = x->x11().ler_texto();
  ASSERT_TRUE(texto) << texto.error().texto();
  EXPECT_FALSE(*texto);
  auto tem = x->x11().tem_arquivos();
  ASSERT_TRUE(tem);
  EXPECT_FALSE(*tem);

  // The same silent window as someone else's: a 1 s deadline, then an error.
  remover_janela_do_processo(w);
  auto mudo = x->x11().ler_texto();
  ASSERT_FALSE(mudo);
  EXPECT_EQ(mudo.error().texto(),
            "área de transferência indisponível: o dono da área de transferência não respondeu em 1 s");
  XDestroyWindow(d, w);
  XCloseDisplay(d);
}

TEST(AreaX11, UmDisplayInalcancavelEIndisponivel) {
  AreaX11 area(":59999");
  auto r = area.disponivel();
  ASSERT_FALSE(r);
  EXPECT_TRUE(std::holds_alternative<ClipboardError::ClipboardIndisponivel>(r.error().v));
  EXPECT_FALSE(area.ler_texto());
  EXPECT_FALSE(area.escrever_texto("x"));
}

TEST(UrisDeArquivo, LidasEEscritas) {
  const std::pair<const char*, std::vector<std::filesystem::path>> casos[] = {
      {"file:///a%20b\r\nfile://localhost/c\r\n", {"/a b", "/c"}},
      {"# comentario\r\nhttp://x/y\r\nfile://outro/z\r\nfile:///ok", {"/ok"}},
      {"copy\nfile:///g", {"/g"}},
      {"file:///ruim%2\nfile:///nulo%00x\nfile:///fim%41", {"/fimA"}},
  };
  for (const auto& [lista, esperado] : casos) EXPECT_EQ(caminhos_da_lista_de_uris(lista), esperado) << lista;
  EXPECT_EQ(caminhos_da_lista_de_uris(uri_de_arquivo("/x y/ç%#?")), std::vector<std::filesystem::path>{"/x y/ç%#?"});
}

}  // namespace
}  // namespace qor::session
