/*
 * Drives WebEnginePage against local fixture files and a loopback server, and checks both sides of
 * the exchange. A test loads a page, takes the Document snapshot, finds elements by their position
 * in it and passes snapshot and position back to the page's actions. The effect is then read from
 * the snapshot, from the reported outcome or from the requests the server recorded. Page events
 * arrive through the Qt event loop, so tests wait on signals before they look at results.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>
#include <functional>

#include "TestHttpServer.h"
#include "browser/webengine/WebEnginePage.h"
#include "support/PageWait.h"
#include "text/Cp932.h"
#include "text/EucToSjis.h"

namespace kiboro::browser {
namespace {

using test::LoadPage;
using test::PageOutcome;
using test::WaitForPage;

const QString kPagesDir = QStringLiteral(KIBORO_FIXTURES "/pages");

std::string FileUrl(const char* page) {
    return QUrl::fromLocalFile(kPagesDir + QLatin1Char('/') + QLatin1String(page)).toString().toStdString();
}

// Expected texts are written here in UTF-8 while the snapshot holds CP932, so they are converted
// before comparing.
std::string Sjis(const char* utf8) { return Utf8ToCp932(utf8); }

// Index of the first element that matches, or -1.
int Find(const Document& document, const std::function<bool(const DomElement&)>& match) {
    for (std::size_t i = 0; i < document.all.size(); ++i) {
        if (match(document.all[i])) return static_cast<int>(i);
    }
    return -1;
}

// An empty value matches any value. Passing one tells apart controls that share a name, such as
// the two "pay" radio buttons, where the name alone would give the first.
int FindNamed(const Document& document, DomElement::Kind kind, const std::string& name,
              const std::string& value = {}) {
    return Find(document, [&](const DomElement& e) {
        return e.kind == kind && e.name == name && (value.empty() || e.value == value);
    });
}

// Looks through the options of the whole document, not of one select, so the value has to be
// unique in the page to hit the intended option.
int FindOption(const Document& document, const std::string& value) {
    return Find(document,
                [&](const DomElement& e) { return e.kind == DomElement::Kind::Option && e.value == value; });
}

// Records every event of the page, in order, and signals each.
class Recorder final : public QObject, public PageListener {
    Q_OBJECT

  public:
    std::vector<std::string> completions;
    std::vector<std::pair<std::string, int>> errors;

    void OnDocumentComplete(const std::string& url) override {
        completions.push_back(url);
        // Emitted after the entry is stored, so a test woken by the signal already sees it in the
        // vector.
        emit event();
    }
    void OnNavigateError(const std::string& url, int status) override {
        errors.emplace_back(url, status);
        emit event();
    }

  signals:
    // Carries no data and only wakes a waiting QSignalSpy. As this Q_OBJECT class is declared in a
    // .cpp file, the moc output has to be included at the end of that file.
    void event();
};

class WebEnginePageTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(server.Listen()); }

    std::string HttpUrl(const char* target) const { return server.Url(target).toStdString(); }

    // Waits on the server's own signal until a request for path has arrived.
    bool WaitForRequest(const QByteArray& path) {
        // The spy exists before the first look at the record, and a request that came earlier ends
        // the loop without any wait. The 30 seconds apply to each wait for a further request, not
        // to the whole call, because requests for other paths wake the spy too.
        QSignalSpy spy(&server, &test::TestHttpServer::requestReceived);
        while (!server.FindRequest(path)) {
            if (!spy.wait(30000)) return false;
        }
        return true;
    }

    // The fixture object is built anew for each test, so the record of requests starts empty and a
    // test sees only its own.
    test::TestHttpServer server{kPagesDir};
};

TEST_F(WebEnginePageTest, SnapshotHoldsEveryElementInDocumentOrderWithWhatTheLogicReads) {
    WebEnginePage page;
    // Before the first load there is no snapshot, and callers have to expect null here.
    EXPECT_EQ(page.CurrentDocument(), nullptr);
    const std::string url = FileUrl("snapshot.html");
    const PageOutcome outcome = LoadPage(page, url);
    ASSERT_EQ(outcome.kind, PageOutcome::Kind::Completed);
    EXPECT_EQ(outcome.url, url);
    const std::shared_ptr<const Document> document = page.CurrentDocument();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->url, url);

    std::vector<std::string> tags;
    for (const DomElement& e : document->all) tags.push_back(e.tagName);
    // This list fixes the positions used below: 10 is the first form, 15 its select, 24 the second
    // form. The comparison with it is an ASSERT, because with a different element count the
    // numbered accesses would read the wrong element or run past the end. A change to the fixture
    // page means renumbering them.
    const std::vector<std::string> expectedTags = {
        "HTML",   "HEAD",  "META",  "TITLE", "BODY",  "DIV",   "SPAN",   "SPAN",   "BR",
        "P",      "FORM",  "INPUT", "INPUT", "INPUT", "INPUT", "SELECT", "OPTION", "OPTGROUP",
        "OPTION", "INPUT", "INPUT", "INPUT", "INPUT", "INPUT", "FORM",   "SELECT", "INPUT"};
    ASSERT_EQ(tags, expectedTags);

    const auto& all = document->all;
    EXPECT_EQ(all[5].className, "box");
    EXPECT_EQ(all[5].id, "top");
    EXPECT_EQ(all[6].className, "price2");
    EXPECT_EQ(all[6].innerText, Sjis("1,980円"));
    EXPECT_EQ(all[7].innerText, "line one\nline two");
    EXPECT_EQ(all[5].innerText, "") << "inner text is read for span elements only";
    EXPECT_EQ(all[9].innerText, "");

    const DomElement& form = all[10];
    EXPECT_EQ(form.kind, DomElement::Kind::Form);
    EXPECT_EQ(form.id, "basket");
    EXPECT_EQ(form.className, "order");
    EXPECT_EQ(form.action, FileUrl("step/basket")) << "absolute, and not hidden by a control named action";
    std::vector<std::string> controlNames;
    // A form's controls are positions in document->all, so each is looked up there for its name.
    // The image input at 19 and the input "loose" at 23 do not appear in the expected names.
    for (int i : form.controls) controlNames.push_back(all[static_cast<std::size_t>(i)].name);
    // form.elements leaves image buttons out, as browsers do.
    EXPECT_EQ(controlNames, (std::vector<std::string>{"item_id", "units", "color", "color", "size", "submit",
                                                      "action", "elements"}));

    const DomElement& itemId = all[11];
    EXPECT_EQ(itemId.kind, DomElement::Kind::Input);
    EXPECT_EQ(itemId.type, "hidden") << "type as the browser reports it";
    EXPECT_EQ(itemId.name, "item_id");
    EXPECT_EQ(itemId.value, "abc-123");
    EXPECT_EQ(all[12].type, "text") << "an input without a type is a text field";
    EXPECT_EQ(all[12].value, "1");
    EXPECT_TRUE(all[13].checked);
    EXPECT_FALSE(all[14].checked);

    const DomElement& select = all[15];
    EXPECT_EQ(select.kind, DomElement::Kind::Select);
    EXPECT_EQ(select.name, "size");
    // Options are kept as positions in document->all, here 16 and 18 with the OPTGROUP at 17
    // skipped. selectedIndex counts within this list instead: 1 means the second entry, the
    // element at 18, whose own index is also 1.
    EXPECT_EQ(select.options, (std::vector<int>{16, 18}))
        << "options inside an optgroup count, the group does not";
    EXPECT_EQ(select.selectedIndex, 1);
    EXPECT_EQ(all[16].value, "s");
    EXPECT_EQ(all[16].text, Sjis("小さい"));
    EXPECT_EQ(all[16].index, 0);
    EXPECT_FALSE(all[16].selected);
    EXPECT_EQ(all[18].value, "l");
    EXPECT_EQ(all[18].text, Sjis("大きい"));
    EXPECT_EQ(all[18].index, 1);
    EXPECT_TRUE(all[18].selected);

    EXPECT_EQ(all[19].type, "image");
    EXPECT_EQ(all[19].src, FileUrl("img/commit.gif"));
    EXPECT_EQ(all[20].type, "submit");
    EXPECT_EQ(all[23].name, "loose");
    EXPECT_EQ(all[23].type, "checkbox");

    EXPECT_EQ(all[24].action, "http://other.localhost:8123/x?y=1");
    EXPECT_EQ(all[24].controls, (std::vector<int>{25, 26}));
    // A select without options is valid input. Its selectedIndex is -1, so it must be checked
    // before it is used to index the options.
    EXPECT_TRUE(all[25].options.empty());
    EXPECT_EQ(all[25].selectedIndex, -1);
    EXPECT_EQ(all[26].value, "a b c d") << "control characters in a page's text become spaces";
    // The literal is split after each escape because a hex escape takes in every hex digit that
    // follows: "\x01b" would be one character instead of the byte 1 and a "b".
    EXPECT_NE(document->source.find("a\x01"
                                    "b\x02"
                                    "c\x03"
                                    "d"),
              std::string::npos)
        << "the source keeps them";
}

TEST_F(WebEnginePageTest, EucJpPageGivesCp932TextsAndItsSourceInEucJp) {
    WebEnginePage page;
    ASSERT_EQ(LoadPage(page, FileUrl("euc-jp.html")).kind, PageOutcome::Kind::Completed);
    // The shared_ptr returned here is gone after this statement, so the reference relies on the
    // page keeping its own share. That holds as long as the test loads no second page.
    const Document& document = *page.CurrentDocument();

    const int span = Find(document, [](const DomElement& e) { return e.className == "time_sale"; });
    ASSERT_GE(span, 0);
    EXPECT_EQ(document.all[span].innerText, Sjis("2010年12月24日10時00分～2010年12月25日"));
    // The offset counts CP932 bytes, one for a digit and two for a kanji. The date up to 日 takes 6
    // + 4 + 4 = 14 bytes and the time up to 分 another 8, so the wave dash starts at byte 22.
    EXPECT_EQ(document.all[span].innerText.substr(22, 2), "\x81\x60")
        << "the wave dash of the page is CP932 8160";
    const int select = FindNamed(document, DomElement::Kind::Select, Sjis("色"));
    ASSERT_GE(select, 0);
    // at() throws on an empty option list, which fails the test instead of reading outside the
    // vector.
    const DomElement& option = document.all[static_cast<std::size_t>(document.all[select].options.at(0))];
    EXPECT_EQ(option.value, Sjis("赤"));
    EXPECT_EQ(option.text, Sjis("赤い ①"));

    // The source is in the page's own encoding: the title's bytes stand in it as in the file.
    QFile file(kPagesDir + QStringLiteral("/euc-jp.html"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray raw = file.readAll();
    // The slice runs from "<title>" up to but not including the closing tag. It is compared as raw
    // bytes, since decoding both sides first would hide a source that had been re-encoded.
    const qsizetype titleStart = raw.indexOf("<title>");
    const QByteArray title = raw.mid(titleStart, raw.indexOf("</title>") - titleStart);
    EXPECT_NE(document.source.find(title.toStdString()), std::string::npos);

    // The snapshot's source goes straight into the converter, which shows that the two agree on
    // the encoding. The texts looked for are in CP932, the converter's output.
    const std::string converted = ConvertEucToSjis(document.source);
    EXPECT_NE(converted.find(Sjis("【楽天市場】エラー")), std::string::npos);
    EXPECT_NE(converted.find(Sjis("10時00分～2010年")), std::string::npos);
    EXPECT_NE(converted.find(Sjis("赤い ①")), std::string::npos);
    EXPECT_NE(converted.find("&#54620; stays a reference"), std::string::npos)
        << "a character EUC-JP lacks is written as a reference";
}

TEST_F(WebEnginePageTest, WritesReachThePageInOrderAndSubmitSendsTheFormAsFilled) {
    WebEnginePage page;
    ASSERT_EQ(LoadPage(page, HttpUrl("/form.html")).kind, PageOutcome::Kind::Completed);
    // This share keeps the snapshot alive through the submit below, which replaces the page's
    // current document while the reference is still in scope.
    const std::shared_ptr<const Document> held = page.CurrentDocument();
    const Document& document = *held;
    const int units = FindNamed(document, DomElement::Kind::Input, "units");
    const int card = FindNamed(document, DomElement::Kind::Input, "pay", "card");
    const int bank = FindNamed(document, DomElement::Kind::Input, "pay", "bank");
    const int size = FindNamed(document, DomElement::Kind::Select, "size");
    const int color = FindNamed(document, DomElement::Kind::Select, "color");
    const int mail = FindNamed(document, DomElement::Kind::Input, "mail");
    const int form = Find(document, [](const DomElement& e) { return e.kind == DomElement::Kind::Form; });
    // The positions serve as indexes from here on. A -1 from a failed search would read outside
    // the vector, so the test stops first.
    ASSERT_TRUE(units >= 0 && card >= 0 && bank >= 0 && size >= 0 && color >= 0 && mail >= 0 && form >= 0);

    // Writes to an element of the wrong kind fail and change nothing.
    EXPECT_FALSE(page.SetValue(document, size, "x"));
    EXPECT_FALSE(page.SetSelectedIndex(document, units, 2));
    EXPECT_FALSE(page.Submit(document, units));
    // The position one past the last element has to be refused as well, not just elements of the
    // wrong kind.
    EXPECT_FALSE(page.SetValue(document, static_cast<int>(document.all.size()), "x"));
    EXPECT_EQ(document.all[units].value, "1");
    EXPECT_EQ(document.all[size].selectedIndex, 0);

    // A successful write shows in the held snapshot as well as in the page. The checks below
    // therefore read the same Document again without fetching a new one.
    EXPECT_TRUE(page.SetValue(document, units, "3"));
    EXPECT_TRUE(page.SetChecked(document, bank, true));
    EXPECT_TRUE(page.SetSelectedIndex(document, size, 2));
    EXPECT_TRUE(page.SetSelected(document, FindOption(document, "blue"), true));
    // An unchecked checkbox is left out of the submitted form, so the body expected below has no
    // "mail" field, whereas the untouched form sends "mail=1".
    EXPECT_TRUE(page.SetChecked(document, mail, false));

    EXPECT_EQ(document.all[units].value, "3");
    EXPECT_TRUE(document.all[bank].checked);
    EXPECT_FALSE(document.all[card].checked) << "checking a radio clears the rest of its group";
    EXPECT_EQ(document.all[size].selectedIndex, 2);
    // The option list gives positions, so options[2] is first turned into an element of
    // document.all. The newly chosen option must be marked and the former one cleared, in step
    // with selectedIndex.
    EXPECT_TRUE(document.all[static_cast<std::size_t>(document.all[size].options[2])].selected);
    EXPECT_FALSE(document.all[static_cast<std::size_t>(document.all[size].options[0])].selected);
    EXPECT_EQ(document.all[color].selectedIndex, 1);
    EXPECT_FALSE(document.all[FindOption(document, "red")].selected);
    EXPECT_FALSE(document.all[mail].checked);

    EXPECT_TRUE(page.Submit(document, form));
    const PageOutcome outcome = WaitForPage(page);
    ASSERT_EQ(outcome.kind, PageOutcome::Kind::Completed);
    EXPECT_EQ(outcome.url, HttpUrl("/submit"));
    const test::HttpRequest* request = server.FindRequest("/submit");
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->method, "POST");
    // form.submit(): no submit button's field and no submit event handler (which would add "handler").
    EXPECT_EQ(request->body, "units=3&pay=bank&size=l&color=blue");
}

TEST_F(WebEnginePageTest, InputTypesReadAsAnEngineThatKnowsOnlyTheClassicOnes) {
    WebEnginePage page;
    ASSERT_EQ(LoadPage(page, HttpUrl("/input-types.html")).kind, PageOutcome::Kind::Completed);
    const std::shared_ptr<const Document> document = page.CurrentDocument();
    // The first text of a row is the name of an input in the fixture page, the second the type its
    // snapshot must report. Newer types such as "number" and "date" have to read as "text", and so
    // does an unknown one, while the classic types keep their own names.
    const std::vector<std::pair<const char*, const char*>> rows = {
        {"none", "text"},     {"text-upper", "text"},   {"number", "text"},  {"tel", "text"},
        {"search", "text"},   {"email", "text"},        {"url", "text"},     {"date", "text"},
        {"range", "text"},    {"color", "text"},        {"unknown", "text"}, {"password", "password"},
        {"hidden", "hidden"}, {"checkbox", "checkbox"}, {"radio", "radio"},  {"submit", "submit"},
        {"reset", "reset"},   {"button", "button"},     {"image", "image"},  {"file", "file"}};
    for (const auto& [name, type] : rows) {
        const int input = FindNamed(*document, DomElement::Kind::Input, name);
        ASSERT_GE(input, 0) << name;
        EXPECT_EQ(document->all[static_cast<std::size_t>(input)].type, type) << name;
    }
}

TEST_F(WebEnginePageTest, ActionsOnASnapshotThatIsNoLongerCurrentFail) {
    WebEnginePage page;
    ASSERT_EQ(LoadPage(page, HttpUrl("/form.html")).kind, PageOutcome::Kind::Completed);
    const std::shared_ptr<const Document> first = page.CurrentDocument();
    const int units = FindNamed(*first, DomElement::Kind::Input, "units");
    const int form = Find(*first, [](const DomElement& e) { return e.kind == DomElement::Kind::Form; });
    // The server cuts off the query when it looks for a file, so this address delivers the same
    // page again under a new URL, and the load replaces the current snapshot.
    ASSERT_EQ(LoadPage(page, HttpUrl("/form.html?again")).kind, PageOutcome::Kind::Completed);
    // Same page, same positions: only the snapshot's identity tells the two documents apart.
    EXPECT_FALSE(page.SetValue(*first, units, "3"));
    EXPECT_FALSE(page.Submit(*first, form));
    // The refused write must not have reached the new document, where the same position holds the
    // same field. The write after it shows that the position itself is good and that the old
    // snapshot was the reason for the refusal.
    EXPECT_EQ(page.CurrentDocument()->all[static_cast<std::size_t>(units)].value, "1");
    EXPECT_TRUE(page.SetValue(*page.CurrentDocument(), units, "3"));
}

// A renderer busy with the page's own script (a heavy page on a loaded machine) answers an action
// seconds late. The action has still been carried out, exactly once: it must say so, or the caller
// would take a sent form for an unsent one and send it again.
TEST_F(WebEnginePageTest, ActionsAnsweredLateByABusyRendererStillCountAsDone) {
    struct Row {
        const char* name;
        std::function<bool(WebEnginePage&, const Document&)> act;
        QByteArray path;  // the request the action leads to, exactly once
        QByteArray body;
    };
    const auto form = [](const Document& d) {
        return Find(d, [](const DomElement& e) { return e.kind == DomElement::Kind::Form; });
    };
    // A write is seen in the form submitted after it.
    const auto writeThenSubmit = [form](auto write) {
        // The helpers are captured by copy because the returned function is stored in a row and
        // runs long after this call has ended. If the write reports failure, && skips the submit,
        // so the row fails at the action itself.
        return [form, write](WebEnginePage& page, const Document& d) {
            return write(page, d) && page.Submit(d, form(d));
        };
    };
    // The untouched form sends "units=1&pay=card&size=s&color=red&mail=1". Each write row changes
    // one field of it, for example units from 1 to 3, so the body shows that this write arrived
    // before the submit. The Click row goes through a different form and path.
    const std::vector<Row> rows = {
        {"SetValue", writeThenSubmit([](WebEnginePage& p, const Document& d) {
             return p.SetValue(d, FindNamed(d, DomElement::Kind::Input, "units"), "3");
         }),
         "/submit", "units=3&pay=card&size=s&color=red&mail=1"},
        {"SetChecked", writeThenSubmit([](WebEnginePage& p, const Document& d) {
             return p.SetChecked(d, FindNamed(d, DomElement::Kind::Input, "pay", "bank"), true);
         }),
         "/submit", "units=1&pay=bank&size=s&color=red&mail=1"},
        {"SetSelectedIndex", writeThenSubmit([](WebEnginePage& p, const Document& d) {
             return p.SetSelectedIndex(d, FindNamed(d, DomElement::Kind::Select, "size"), 2);
         }),
         "/submit", "units=1&pay=card&size=l&color=red&mail=1"},
        {"Submit", [form](WebEnginePage& p, const Document& d) { return p.Submit(d, form(d)); }, "/submit",
         "units=1&pay=card&size=s&color=red&mail=1"},
        {"Click",
         [](WebEnginePage& p, const Document& d) {
             return p.Click(d, FindNamed(d, DomElement::Kind::Input, "commit_order"));
         },
         "/commit", "order=7&commit_order.x=0&commit_order.y=0"},
    };
    for (const Row& row : rows) {
        // The second argument gives the page a view, which the test needs to reach the underlying
        // engine page and run a script in it. The user agent before it is left empty.
        WebEnginePage page({{}, true});
        const std::string query = std::string("/form.html?") + row.name;
        ASSERT_EQ(LoadPage(page, HttpUrl(query.c_str())).kind, PageOutcome::Kind::Completed) << row.name;
        const std::shared_ptr<const Document> document = page.CurrentDocument();
        // One server serves all rows, so its record still holds the submits of earlier rows.
        // Counting from this index limits the check below to what this row caused. An index stays
        // valid while the vector grows, which an iterator would not.
        const std::size_t before = server.Requests().size();
        // Queued ahead of the action: the renderer answers it only once this has run.
        page.view()->page()->runJavaScript(
            QStringLiteral("var until = Date.now() + 6500; while (Date.now() < until) {}"));
        // runJavaScript returns at once, so the action is called while the renderer is still in
        // its loop of 6.5 seconds. It has to wait that long and still return true.
        EXPECT_TRUE(row.act(page, *document)) << row.name;
        ASSERT_EQ(WaitForPage(page).kind, PageOutcome::Kind::Completed) << row.name;
        std::vector<QByteArray> bodies;
        for (std::size_t i = before; i < server.Requests().size(); ++i) {
            if (server.Requests()[i].target == row.path) bodies.push_back(server.Requests()[i].body);
        }
        // Comparing with a list of one body checks content and count together: a form sent twice
        // gives two entries and fails, a form not sent gives none.
        EXPECT_EQ(bodies, std::vector<QByteArray>{row.body}) << row.name;
    }
}

TEST_F(WebEnginePageTest, ClickOnAnImageButtonSubmitsItsFormWithTheButtonsCoordinates) {
    WebEnginePage page;
    ASSERT_EQ(LoadPage(page, HttpUrl("/form.html")).kind, PageOutcome::Kind::Completed);
    const std::shared_ptr<const Document> document = page.CurrentDocument();
    const int button = FindNamed(*document, DomElement::Kind::Input, "commit_order");
    ASSERT_GE(button, 0);
    // The click comes from code and has no pointer position, which is why both coordinates in the
    // expected body are 0. They are sent under the button's name, as "commit_order.x" and
    // "commit_order.y".
    EXPECT_TRUE(page.Click(*document, button));
    const PageOutcome outcome = WaitForPage(page);
    ASSERT_EQ(outcome.kind, PageOutcome::Kind::Completed);
    EXPECT_EQ(outcome.url, HttpUrl("/commit"));
    const test::HttpRequest* request = server.FindRequest("/commit");
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->body, "order=7&commit_order.x=0&commit_order.y=0");
    EXPECT_EQ(server.FindRequest("/commit.gif"), nullptr) << "the button's image is not fetched";
}

TEST_F(WebEnginePageTest, CompletionsOfFramesAreNotReported) {
    WebEnginePage page;
    Recorder recorder;
    // The spy and the listener are in place before the navigation starts, so the first event
    // cannot slip past the wait.
    QSignalSpy events(&recorder, &Recorder::event);
    page.SetListener(&recorder);
    page.Navigate(HttpUrl("/frames.html"));
    ASSERT_TRUE(events.wait(30000));
    // The late frame finishes loading after the page completed; then one more page follows.
    ASSERT_TRUE(WaitForRequest("/late-frame-loaded"));
    page.Navigate(HttpUrl("/form.html"));
    while (recorder.completions.size() + recorder.errors.size() < 2) ASSERT_TRUE(events.wait(30000));
    // The recorder is declared after the page and therefore destroyed before it. Detaching it here
    // keeps the page from holding a pointer to a listener that no longer exists.
    page.SetListener(nullptr);

    // Comparing the whole list also checks the order. A completion reported for a frame would
    // stand in it as an extra entry or push out the second address.
    EXPECT_EQ(recorder.completions,
              (std::vector<std::string>{HttpUrl("/frames.html"), HttpUrl("/form.html")}));
    EXPECT_TRUE(recorder.errors.empty());
}

TEST_F(WebEnginePageTest, FailedNavigationsArriveAsErrorsAndNeverAsCompletions) {
    // Listening for a moment yields a port number that was free on this machine. Once the server
    // is closed, nobody answers there and a connection is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // The port is read before close(), because a server that is not listening reports port 0.
    const std::string refused = "http://127.0.0.1:" + std::to_string(closed.serverPort()) + "/";
    closed.close();

    struct Case {
        const char* name;
        std::string url;
        std::function<bool(int)> statusFits;
    };
    // The status tells the kinds of failure apart: an HTTP error gives its own code, a failed
    // connection a negative number, and text that is no address gives 0.
    const std::vector<Case> cases = {
        {"HTTP 404 with a page", HttpUrl("/missing"), [](int status) { return status == 404; }},
        {"connection refused", refused, [](int status) { return status < 0; }},
        {"not an address", "no address", [](int status) { return status == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new page, so the check for a missing document cannot be influenced by a
        // page loaded in an earlier case.
        WebEnginePage page;
        const PageOutcome outcome = LoadPage(page, c.url);
        EXPECT_EQ(outcome.kind, PageOutcome::Kind::Failed);
        EXPECT_TRUE(c.statusFits(outcome.status)) << outcome.status;
        EXPECT_EQ(page.CurrentDocument(), nullptr);
        // A completion for the failed page would arrive before the next page's.
        const PageOutcome next = LoadPage(page, HttpUrl("/form.html"));
        EXPECT_EQ(next.kind, PageOutcome::Kind::Completed);
        EXPECT_EQ(next.url, HttpUrl("/form.html"));
    }
}

TEST_F(WebEnginePageTest, RedirectCompletesUnderTheFinalAddress) {
    WebEnginePage page;
    const PageOutcome outcome = LoadPage(page, HttpUrl("/redirect"));
    ASSERT_EQ(outcome.kind, PageOutcome::Kind::Completed);
    // The server answers "/redirect" with a 302 to "/form.html". Callers that compare addresses
    // therefore have to expect the target, not the address they asked for.
    EXPECT_EQ(outcome.url, HttpUrl("/form.html"));
}

TEST_F(WebEnginePageTest, ScriptDialogsAndWindowsNeitherBlockNorShow) {
    WebEnginePage page;
    ASSERT_EQ(LoadPage(page, HttpUrl("/dialogs.html")).kind, PageOutcome::Kind::Completed);
    const Document& document = *page.CurrentDocument();
    // The fixture's script writes its results into this element, so a dialog that held the script
    // up would leave it missing or without its text.
    const int after = Find(document, [](const DomElement& e) { return e.className == "after"; });
    ASSERT_GE(after, 0) << "the script ran on past its dialogs";
    EXPECT_EQ(document.all[after].innerText, "false null") << "confirm and prompt are refused";
    // A window opened by the script would show as a request for its page in the server's record.
    // Dialogs make no request, so the loop below looks for visible top-level widgets instead.
    EXPECT_EQ(server.FindRequest("/opened.html"), nullptr);
    for (const QWidget* widget : QApplication::topLevelWidgets()) EXPECT_FALSE(widget->isVisible());
}

TEST_F(WebEnginePageTest, ImagesAndMediaAreNotFetched) {
    WebEnginePage page;
    ASSERT_EQ(LoadPage(page, HttpUrl("/media.html")).kind, PageOutcome::Kind::Completed);
    // Anything the first page still asks for would be asked before the next page completes.
    ASSERT_EQ(LoadPage(page, HttpUrl("/form.html")).kind, PageOutcome::Kind::Completed);
    // The check reads the server's record, so it shows that no request went out, not merely that
    // nothing was drawn. FindRequest also matches a path followed by a query.
    for (const char* path :
         {"/picture.png", "/clip.mp4", "/sound.mp3", "/button.gif", "/favicon.ico", "/background.png"}) {
        EXPECT_EQ(server.FindRequest(path), nullptr) << path;
    }
}

TEST_F(WebEnginePageTest, CrashedRendererArrivesAsANavigateError) {
    WebEnginePage page;
    ASSERT_EQ(LoadPage(page, HttpUrl("/form.html")).kind, PageOutcome::Kind::Completed);
    // This Chromium address makes the renderer process crash on purpose. The page object has to
    // survive that and report a negative status, as it does for a refused connection.
    const PageOutcome outcome = LoadPage(page, "chrome://crash");
    EXPECT_EQ(outcome.kind, PageOutcome::Kind::Failed);
    EXPECT_LT(outcome.status, 0);
    // A new renderer serves the next page.
    EXPECT_EQ(LoadPage(page, HttpUrl("/form.html?again")).kind, PageOutcome::Kind::Completed);
}

TEST_F(WebEnginePageTest, PageDeletedWhileLoadingCallsNoListenerAfterwards) {
    // The recorder lives outside the inner block and so outlasts the page. A late call would then
    // be recorded and counted instead of reaching a destroyed object.
    Recorder recorder;
    {
        WebEnginePage page;
        page.SetListener(&recorder);
        page.Navigate(HttpUrl("/form.html"));
        // The arrived request proves that the load is under way. Without this wait the page could
        // be deleted before the engine had begun, and the test would show nothing.
        ASSERT_TRUE(WaitForRequest("/form.html"));
    }
    // Whatever the engine still had on its way for the deleted page is delivered by now.
    WebEnginePage next;
    // Loading another page runs the event loop, which gives any late event of the deleted page the
    // chance to arrive before the recorder is checked.
    ASSERT_EQ(LoadPage(next, HttpUrl("/frames.html")).kind, PageOutcome::Kind::Completed);
    EXPECT_TRUE(recorder.completions.empty());
    EXPECT_TRUE(recorder.errors.empty());
}

TEST_F(WebEnginePageTest, UserAgentIsTheOneGivenOrTheEnginesOwn) {
    {
        WebEnginePage page({kOrderViewUserAgent, true});
        // Stops the test before the pointer is used. A page has a view only when it is asked for,
        // and the default page further down returns null.
        ASSERT_NE(page.view(), nullptr);
        EXPECT_FALSE(page.view()->isVisible()) << "the view stays hidden until a window shows it";
        ASSERT_EQ(LoadPage(page, HttpUrl("/form.html")).kind, PageOutcome::Kind::Completed);
        EXPECT_EQ(server.FindRequest("/form.html")->headers.value("user-agent"),
                  QByteArray(kOrderViewUserAgent));
    }
    {
        WebEnginePage page;
        EXPECT_EQ(page.view(), nullptr);
        ASSERT_EQ(LoadPage(page, HttpUrl("/form.html?default")).kind, PageOutcome::Kind::Completed);
        // Both blocks load "/form.html" from the same server. FindRequest returns the latest
        // match, so this is the request with "?default" and not the one from the first block.
        const QByteArray agent = server.FindRequest("/form.html")->headers.value("user-agent");
        EXPECT_FALSE(agent.isEmpty());
        EXPECT_FALSE(agent.contains("MSIE"));
    }
}

}  // namespace
}  // namespace kiboro::browser

#include "WebEnginePageTest.moc"
