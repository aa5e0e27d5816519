// Trusted and written domains, and the lookalike guard loaded from them.

#include "readers/lookalike.h"
#include "support.h"
#include "support/store_fixture.h"

// A namespace of its own: the suite's files compile together and name their helpers alike.
namespace corvella::storage::testing::domains_cases {
namespace {

using Domains = std::set<std::string>;

// The base fixture supplies the store and the row builders. Each test starts with the account
// "acc"; tests that check separation between accounts add "other" themselves.
class DomainsTest : public FeatureStore {
protected:
    DomainsTest() { add_account("acc", "eu@minhaempresa.com.br"); }
};

TEST_F(DomainsTest, TrustDomainStoresOnceTrimmedAndLowered) {
    // The trailing U+3000 is an ideographic space, so trimming has to cover Unicode blanks as well
    // as the space and tab in front.
    ASSERT_TRUE(storage_->trust_domain("acc", " \tBanco.Exemplo.COM.br\u3000"));
    // Plants a recognisable old time. If trusting the same domain again rewrote the row, the 2020
    // stamp would be gone from the check below.
    sql("UPDATE mail_trusted_domains SET trusted_at = '2020-01-01T00:00:00Z'");
    ASSERT_TRUE(storage_->trust_domain("acc", "banco.exemplo.com.BR"));
    EXPECT_EQ(scalar("SELECT domain || '|' || trusted_at FROM mail_trusted_domains"),
              "banco.exemplo.com.br|2020-01-01T00:00:00Z");
    // Only ASCII letters fold; anything else is stored as given.
    ASSERT_TRUE(storage_->trust_domain("acc", "ÇA.Exemplo"));
    // In "ÇA.Exemplo" the A and the E fold while Ç keeps its capital, giving "Ça.exemplo".
    EXPECT_EQ(storage_->trusted_domains("acc").value(), (Domains{"banco.exemplo.com.br", "Ça.exemplo"}));

    const std::string label(63, 'a');
    // Three labels of 63, three dots and a last label of 61 make 189 + 3 + 61 = 253. The extra "c"
    // below brings the last label to 62, still shorter than its neighbours, so the refusal comes
    // from the total of 254. The blanks around the accepted text do not count towards the limit.
    const std::string at_limit = label + "." + label + "." + label + "." + std::string(61, 'b'); // 253 bytes
    ASSERT_EQ(at_limit.size(), 253u);
    EXPECT_TRUE(storage_->trust_domain("acc", " " + at_limit + " "));
    expect_refused(storage_->trust_domain("acc", at_limit + "c"), mail_trust::kInvalidDomain);
    // A lone no-break space trims to nothing, and an empty domain is refused like a malformed one.
    expect_refused(storage_->trust_domain("acc", " \u00a0 "), mail_trust::kInvalidDomain);
    // The domain is well formed, so the text check lets it through and the failure comes from
    // SQLite, as the account has no row. Reading an account with no row is no error and gives an
    // empty set.
    expect_sqlite_failure(storage_->trust_domain("missing", "x.com"));
    EXPECT_EQ(storage_->trusted_domains("other").value(), Domains{});
}

TEST_F(DomainsTest, WrittenDomainsFromOwnMailAndEverySend) {
    add_message(
        {.id = "own",
         .author_self = true,
         .to_json = R"([{"name":"Ana","address":"ana@Cliente.COM"},{"name":"","address":" x@a@Dois.com> "}])",
         .cc_json = R"([{"name":"Sem","address":"sem-arroba"},{"name":"Vazio","address":"z@ >>"}])"});
    add_message({.id = "incoming", .to_json = R"([{"name":"","address":"eu@recebido.com"}])"});
    // Sends count in all five states, failed ones included, and each state gets its own domain so
    // that a skipped one shows by name. These lists hold plain strings, where the message above
    // holds objects with name and address.
    for (auto state : {"queued", "pending", "sent", "failed", "uncertain"})
        add_send({.id = std::string("op-") + state,
                  .state = state,
                  .to_json = std::string(R"([" bia@)") + state + R"(.com"])",
                  .cc_json = R"(["CLIENTE.com@cliente.com"])",
                  .bcc_json = R"(["oculto@bcc.com"])"});
    add_account("other");
    add_message({.account = "other", .id = "o", .author_self = true, .to_json = R"(["a@outra.com"])"});

    auto written = storage_->written_domains("acc");
    ASSERT_TRUE(written) << written.error().message();
    // Two domains from the own message and five from the sends. "recebido.com" is absent because
    // that message was received, "outra.com" because it belongs to another account, and "bcc.com"
    // because blind-copy recipients are not counted.
    EXPECT_EQ(*written, (Domains{"cliente.com", "dois.com", "failed.com", "pending.com", "queued.com",
                                 "sent.com", "uncertain.com"}));
    EXPECT_EQ(storage_->written_domains("nobody").value(), Domains{});
}

TEST_F(DomainsTest, AliasMailCountsOnceMarkedOwn) {
    ASSERT_TRUE(storage_->save_alias({"acc", "vendas@loja.com", "", "", ""}, "eu@minhaempresa.com.br", "t"));
    add_message({.id = "alias",
                 .to_json = R"([{"name":"","address":"c@fornecedor.com"}])",
                 .sender_address = "vendas@loja.com"});
    // Saving an alias does not by itself turn stored mail into own mail. This read also comes
    // before the marking on purpose: the later one must notice that author_self changed and not
    // repeat the empty answer.
    EXPECT_EQ(storage_->written_domains("acc").value(), Domains{});
    ASSERT_EQ(storage_->mark_alias_messages("acc").value(), 1u);
    EXPECT_EQ(storage_->written_domains("acc").value(), Domains{"fornecedor.com"});
}

// The bad list sits in the cc of a failed send, next to a valid own message. The read must return
// an error and not the partial set {"bom.com"}, since a caller could not tell that domains are
// missing.
TEST_F(DomainsTest, OneMalformedListFailsTheWholeRead) {
    add_message({.id = "good", .author_self = true, .to_json = R"(["a@bom.com"])"});
    const char* malformed[] = {
        R"({"address":"a@x.com"})",      // not an array
        R"([{"address":"a@x.com"}])",    // object without "name"
        R"([{"name":"A","address":7}])", // address not a text
        R"([42])",                       // neither form
        R"(["a@x.com")",                 // not JSON at all
    };
    for (const char* list : malformed) {
        SCOPED_TRACE(list);
        // Removes the previous bad row, so each pass tests one malformed list alone and the id
        // "bad" can be used again.
        sql("DELETE FROM send_operations");
        add_send({.id = "bad", .state = "failed", .cc_json = list});
        expect_sqlite_failure(storage_->written_domains("acc"));
    }
}

TEST_F(DomainsTest, GuardLoadsWrittenThenTrustedDomains) {
    namespace lookalike = readers::lookalike;
    add_message({.id = "own", .author_self = true, .to_json = R"(["joao@parceiro.com.br"])"});
    ASSERT_TRUE(storage_->trust_domain("acc", "paypa1.com"));

    auto guard = lookalike::Guard::load(*storage_, "acc", "eu@minhaempresa.com.br");
    ASSERT_TRUE(guard);
    // ASSERT and not EXPECT: the next checks index entries 0 and 1, which must exist.
    ASSERT_GE(guard->entries().size(), 2u);
    // The first entry comes from the address passed to load, and domains taken from mail follow it
    // with the reason "written".
    EXPECT_EQ(guard->entries()[0], (std::pair<std::string, std::string>{"minhaempresa.com.br", "own"}));
    EXPECT_EQ(guard->entries()[1], (std::pair<std::string, std::string>{"parceiro.com.br", "written"}));
    // A trusted domain is known, so it is never flagged even though it imitates a brand.
    EXPECT_EQ(guard->check("x@paypa1.com"), std::nullopt);
    // "parceir0" has a zero where the written domain has the letter o. The match carries the
    // reason of the entry it imitates.
    auto match = guard->check("x@parceir0.com.br");
    ASSERT_TRUE(match);
    EXPECT_EQ(match->reason, "written");

    // A list that is not JSON makes the whole load fail, so no guard is built from part of the
    // data.
    add_send({.id = "bad", .to_json = "nope"});
    expect_sqlite_failure(lookalike::Guard::load(*storage_, "acc", "eu@minhaempresa.com.br"));
}

// Own mail of two accounts interleaved, so slices hold rows of both and slice edges fall everywhere.
TEST_F(DomainsTest, SlicedReadAnswersAsTheWholeReadAndLetsWritersIn) {
    add_account("other");
    // Rows 0, 3 and 6 go to "other" and the rest to "acc". Rows 3 and 7 are received mail, so
    // "acc" has own mail in 1, 2, 4, 5 and 8, which with the send gives the six expected domains.
    for (int i = 0; i < 9; ++i) {
        const std::string n = std::to_string(i);
        add_message({.account = i % 3 == 0 ? "other" : "acc",
                     .id = "m" + n,
                     .author_self = i % 4 != 3,
                     .to_json = R"(["p@d)" + n + R"(.com"])"});
    }
    add_send({.id = "op", .state = "sent", .to_json = R"(["q@fila.com"])"});
    // The reference is read in one transaction straight from the rows, without going through
    // written_domains and its kept set.
    auto whole =
        storage_->transaction([](Connection& db) { return mail_trust::read_recipient_lists(db, "acc"); });
    ASSERT_TRUE(whole);
    const Domains expected = mail_trust::recipient_domains(*whole).value();
    ASSERT_EQ(expected, (Domains{"d1.com", "d2.com", "d4.com", "d5.com", "d8.com", "fila.com"}));

    for (std::int64_t slice_rows : {1, 2, 3, 8, 9, 4096}) {
        SCOPED_TRACE(slice_rows);
        // Moving the counter makes the set kept by the previous pass stale. Without it the next
        // call could answer at once, and no slice would be read or pause counted.
        sql("UPDATE mail_generations SET generation = generation + 1"); // nothing kept
        int pauses = 0;
        auto written = storage_->written_domains("acc", {slice_rows, [&] {
                                                             ++pauses;
                                                         }});
        ASSERT_TRUE(written) << written.error().message();
        EXPECT_EQ(*written, expected);
        // The range 0 to 9 has ten values, and a pause falls between slices, not after the last.
        // Slices of 2 make (9 + 2) / 2 = 5 slices and 4 pauses; slices of 9 make 2 and 1; slices
        // of 4096 make 1 and 0.
        EXPECT_EQ(pauses, (9 + slice_rows) / slice_rows - 1); // rowids 1..9 from 0
    }

    // Between two slices the lock is free: an own message stored there does not wait for the read.
    // Its row is past the slices still to come, so this read may miss it; the next one does not.
    sql("UPDATE mail_generations SET generation = generation + 1");
    bool stored = false;
    auto during = storage_->written_domains(
        "acc", {2, [&] {
                    // Several pauses occur, but the message may be inserted once; exchange returns
                    // false the first time and true from then on.
                    if (std::exchange(stored, true))
                        return;
                    add_message({.id = "late", .author_self = true, .to_json = R"(["r@tarde.com"])"});
                }});
    ASSERT_TRUE(during);
    ASSERT_TRUE(stored);
    auto after = storage_->written_domains("acc");
    ASSERT_TRUE(after);
    // The insert happened during the previous read, so that read's result must not be kept as
    // current. If it were, this call would repeat the set without "tarde.com".
    EXPECT_TRUE(after->contains("tarde.com"));
    EXPECT_EQ(storage_->written_domains("acc").value(), *after); // kept from here on
}

// The set a later engine reads back is the one the rows give, and it follows every change of them.
TEST_F(DomainsTest, WrittenDomainsAreKeptWithTheirCounterAndReadBackByTheNextEngine) {
    add_message(
        {.id = "m1", .author_self = true, .to_json = R"([{"name":"Ana","address":"ana@Cliente.com"}])"});
    add_message({.id = "m2",
                 .author_self = true,
                 .to_json = R"(["b@fornecedor.com.br"])",
                 .cc_json = R"([{"name":"","address":"c@ação.pt"}])"});
    add_message({.id = "in", .to_json = R"(["eu@recebido.com"])"});
    add_send({.id = "op", .state = "queued", .to_json = R"(["d@fila.com"])"});
    // Works the set out from the rows each time, past any kept row, so it serves as the reference
    // for every later comparison.
    auto computed = [&] {
        auto lists =
            storage_->transaction([](Connection& db) { return mail_trust::read_recipient_lists(db, "acc"); });
        return mail_trust::recipient_domains(lists.value()).value();
    };
    // Closes the store before opening the same file again. The new engine holds nothing in memory,
    // so what it knows comes from the database.
    auto restart = [&] {
        storage_.reset();
        storage_.emplace(open_store(dir_ / "corvella.sqlite3"));
    };
    auto kept_row = [&] {
        return scalar(
            "SELECT generation || ' ' || domains_json FROM mail_written_domains WHERE account_id = 'acc'");
    };
    auto counter = [&] {
        return scalar(
            "SELECT generation FROM mail_generations WHERE account_id = 'acc' AND kind = 'written'");
    };

    const Domains first = computed();
    ASSERT_EQ(first, (Domains{"ação.pt", "cliente.com", "fila.com", "fornecedor.com.br"}));
    EXPECT_EQ(storage_->written_domains("acc").value(), first);
    // The kept row pairs the sorted set with the counter value it was worked out at; equality with
    // the current counter is what marks it as usable.
    EXPECT_EQ(kept_row(), counter() + R"( ["ação.pt","cliente.com","fila.com","fornecedor.com.br"])");
    restart();
    EXPECT_EQ(storage_->written_domains("acc").value(), first);

    // What the next engine answers is the kept row, not the messages read again.
    sql(R"(UPDATE mail_written_domains SET domains_json = '["kept.example"]')");
    restart();
    // No message or send holds "kept.example", so this answer can come from nowhere but the
    // altered row. Editing that row leaves the counter alone, which is why it still counts as
    // current.
    EXPECT_EQ(storage_->written_domains("acc").value(), Domains{"kept.example"});

    // Every change of own mail or of the send queue moves the counter past the kept row.
    const char* changes[] = {
        R"(INSERT INTO messages (account_id, conversation_id, id, author_self, sent_at, body, to_json, cc_json,
             attachments_json) VALUES ('acc', 'thread:t1', 'm3', 1, 'd', 'b', '["e@novo.com"]', '[]', '[]'))",
        "DELETE FROM messages WHERE id = 'm1'",
        R"(UPDATE messages SET cc_json = '[]' WHERE id = 'm2')",
        R"(UPDATE messages SET author_self = 1 WHERE id = 'in')",
        R"(UPDATE send_operations SET to_json = '["f@outra-fila.com"]')",
        "DELETE FROM send_operations",
    };
    // The changes are plain SQL, not calls to Storage methods, so the counter must move without
    // their help. They add up: the first pass begins with the altered row in place, and an unmoved
    // counter would answer "kept.example".
    for (const char* change : changes) {
        SCOPED_TRACE(change);
        sql(change);
        const Domains expected = computed();
        // The engine opened here meets a row with an old counter and must work the set out again.
        // The one opened after the next restart must find the renewed row, and both must agree
        // with the reference.
        restart();
        EXPECT_EQ(storage_->written_domains("acc").value(), expected);
        restart();
        EXPECT_EQ(storage_->written_domains("acc").value(), expected);
        EXPECT_TRUE(kept_row().starts_with(counter() + " ")) << kept_row();
    }
    // What remains after all six changes: m2 without its cc, the inserted m3, and "in" now marked
    // as own. The cliente.com message and the send are gone.
    EXPECT_EQ(computed(), (Domains{"fornecedor.com.br", "novo.com", "recebido.com"}));
}

TEST_F(DomainsTest, AKeptRowThatDoesNotReadIsWorkedOutAgain) {
    add_message({.id = "m1", .author_self = true, .to_json = R"(["a@certo.com"])"});
    ASSERT_EQ(storage_->written_domains("acc").value(), Domains{"certo.com"});
    const std::string counter =
        scalar("SELECT generation FROM mail_generations WHERE account_id = 'acc' AND kind = 'written'");
    // Text that is not JSON, an object, an array with a number in it, and valid JSON that is not
    // an array. In the third the good "ok.com" must not be salvaged.
    const char* unreadable[] = {"not json", R"({"a":1})", R"(["ok.com", 7])", "null"};
    for (const char* text : unreadable) {
        SCOPED_TRACE(text);
        // The counter in the row stays current, so the unreadable content is the sole reason to
        // read the messages again. The check below shows the row is then rewritten under the same
        // counter.
        sql("UPDATE mail_written_domains SET domains_json = '" + std::string(text) + "'");
        storage_.reset();
        storage_.emplace(open_store(dir_ / "corvella.sqlite3"));
        EXPECT_EQ(storage_->written_domains("acc").value(), Domains{"certo.com"});
        EXPECT_EQ(scalar("SELECT generation || ' ' || domains_json FROM mail_written_domains"),
                  counter + R"( ["certo.com"])");
    }
    // A result of an older counter never replaces a newer kept one.
    auto older = storage_->transaction([&](Connection& db) {
        // A slow read can finish after a newer one has been kept. Keeping its result with counter
        // - 1 reports success but leaves the row as it was, so the newer set survives.
        return mail_trust::keep_domains(db, "acc", std::stoll(counter) - 1, Domains{"velho.com"});
    });
    ASSERT_TRUE(older);
    EXPECT_EQ(scalar("SELECT domains_json FROM mail_written_domains"), R"(["certo.com"])");
    // The kept row goes with its account.
    sql("DELETE FROM accounts WHERE id = 'acc'");
    // Deleting the account row alone has to take the kept set with it; no other statement clears
    // it here.
    EXPECT_EQ(count("SELECT count(*) FROM mail_written_domains"), 0);
}

} // namespace
} // namespace corvella::storage::testing::domains_cases
