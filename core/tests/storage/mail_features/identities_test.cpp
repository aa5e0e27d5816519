// Aliases, reply templates, signatures and send identities on a real database file.

#include "support.h"

#include <functional>

// A namespace of its own: the suite's files compile together and name their helpers alike.
namespace corvella::storage::testing::identities_cases {
namespace {

using identities::AliasRecord;
using identities::TemplateRecord;

// The count is of pieces, not bytes: repeat("é", 159) is 318 bytes. Multi-byte pieces let the
// limit tests tell a byte limit from a character limit.
std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// The account's own address is stored with capitals, while the tests pass it to save_alias in
// lower case.
class Identities : public FeatureStore {
protected:
    Identities() { add_account("acc", "Eu@Exemplo.com.br"); }

    AliasRecord alias(std::string address) { return {"acc", std::move(address), "Ana", "", ""}; }
};

// One row of the limits table. The save is held as a function so that aliases, templates and
// signatures, which take different arguments, run through the same loop.
struct LimitCase {
    const char* label;
    std::function<StorageResult<void>(Storage&)> save;
    const char* refusal; // nullptr: accepted
};

// Starts from a valid alias and lets the caller change it, so a refusal points at the changed
// field and not at some other part of the record.
AliasRecord with(std::function<void(AliasRecord&)> change) {
    AliasRecord record{"acc", "ana@exemplo.com", "Ana", "", ""};
    change(record);
    return record;
}

// The change runs here, while the table is being built, and the finished record is captured by
// value. A change that captures a local by reference is therefore not called later, when the loop
// runs the save.
LimitCase alias_case(const char* label, std::function<void(AliasRecord&)> change, bool accepted) {
    return {label,
            [record = with(std::move(change))](Storage& s) {
                return s.save_alias(record, "eu@exemplo.com.br", "2025-01-15T09:30:00Z");
            },
            accepted ? nullptr : identities::kInvalidAlias};
}

LimitCase template_case(const char* label, TemplateRecord record, bool accepted) {
    return {label, [record](Storage& s) { return s.save_template(record, "2025-01-15T09:30:00Z"); },
            accepted ? nullptr : identities::kInvalidTemplate};
}

// The flag passed as true is the one stored as in_replies; it is fixed because the limit concerns
// the text alone.
LimitCase signature_case(const char* label, std::string text, bool accepted) {
    return {label, [text](Storage& s) { return s.set_signature("acc", text, true, "2025-01-15T09:30:00Z"); },
            accepted ? nullptr : signatures::kSignatureTooLong};
}

TEST_F(Identities, ValidationLimits) {
    // 318 bytes before "@x": 320 in all. "é" and "ç" are two bytes each, "€" three.
    const std::string local_318 = repeat("é", 159);
    // Limits are tried on both sides of the edge. Alias addresses and template bodies are measured
    // in bytes: 32768 "é" make 65536 and pass, and one more "!" is refused. Names and signatures
    // are measured in characters: 120 "é" pass at 240 bytes, and 2000 "€" pass at 6000.
    // Surrounding blanks go before addresses, template names and signatures are measured, but an
    // alias name ending in a line feed is refused, not trimmed.
    const LimitCase cases[] = {
        alias_case(
            "plain alias", [](AliasRecord&) {}, true),
        alias_case(
            "address of 320 bytes", [&](AliasRecord& a) { a.address = local_318 + "@x"; }, true),
        alias_case(
            "address of 321 bytes", [&](AliasRecord& a) { a.address = local_318 + "a@x"; }, false),
        alias_case(
            "320 bytes once surrounding blanks go",
            [&](AliasRecord& a) { a.address = "  " + local_318 + "@x\t"; }, true),
        alias_case(
            "no at-sign", [](AliasRecord& a) { a.address = "ana.exemplo.com"; }, false),
        alias_case(
            "two at-signs", [](AliasRecord& a) { a.address = "ana@b@exemplo.com"; }, false),
        alias_case(
            "nothing before the at-sign", [](AliasRecord& a) { a.address = "@exemplo.com"; }, false),
        alias_case(
            "nothing after the at-sign", [](AliasRecord& a) { a.address = "ana@"; }, false),
        alias_case(
            "space inside", [](AliasRecord& a) { a.address = "ana maria@exemplo.com"; }, false),
        alias_case(
            "tab inside", [](AliasRecord& a) { a.address = "ana\t@exemplo.com"; }, false),
        alias_case(
            "no-break space inside", [](AliasRecord& a) { a.address = "ana\u00a0@exemplo.com"; }, false),
        alias_case(
            "own address in capitals", [](AliasRecord& a) { a.address = "EU@EXEMPLO.COM.BR"; }, false),
        alias_case(
            "empty reply-to", [](AliasRecord& a) { a.reply_to = "   "; }, true),
        alias_case(
            "reply-to with a space", [](AliasRecord& a) { a.reply_to = "a b@exemplo.com"; }, false),
        alias_case(
            "name of 120 characters", [](AliasRecord& a) { a.name = repeat("é", 120); }, true),
        alias_case(
            "name of 121 characters", [](AliasRecord& a) { a.name = repeat("é", 121); }, false),
        alias_case(
            "name with a double quote", [](AliasRecord& a) { a.name = "Ana \"A\""; }, false),
        alias_case(
            "name with angle brackets", [](AliasRecord& a) { a.name = "Ana <a>"; }, false),
        alias_case(
            "name ending in a line feed", [](AliasRecord& a) { a.name = "Ana\n"; }, false),
        alias_case(
            "signature of 2000 characters", [](AliasRecord& a) { a.signature = repeat("€", 2000); }, true),
        alias_case(
            "signature of 2001 characters", [](AliasRecord& a) { a.signature = repeat("€", 2001); }, false),

        template_case("plain template", {"t1", "Obrigado", "Muito obrigado!"}, true),
        template_case("empty id", {"", "Obrigado", "Muito obrigado!"}, false),
        template_case("blank name", {"t1", " \u3000\n", "Muito obrigado!"}, false),
        template_case("name of 80 characters", {"t1", repeat("ã", 80), "corpo"}, true),
        template_case("name of 81 characters", {"t1", repeat("ã", 81), "corpo"}, false),
        template_case("name of 80 characters once trimmed", {"t1", "  " + repeat("ã", 80) + " ", "corpo"},
                      true),
        template_case("blank body", {"t1", "Obrigado", " \n\t "}, false),
        template_case("body of 65536 bytes", {"t1", "Obrigado", repeat("é", 32768)}, true),
        template_case("body of 65537 bytes", {"t1", "Obrigado", repeat("é", 32768) + "!"}, false),

        signature_case("signature of 2000 characters", repeat("ç", 2000), true),
        signature_case("2000 characters and trailing blanks", repeat("ç", 2000) + " \n \r\n\u3000", true),
        signature_case("signature of 2001 characters", repeat("ç", 2001), false),
    };
    // All cases share one store and run in table order, so an accepted save stays for the later
    // ones. The labels in the trace tell which row of the table failed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto result = c.save(*storage_);
        if (c.refusal)
            expect_refused(result, c.refusal);
        else
            EXPECT_TRUE(result.has_value()) << result.error().message();
    }
    // Only the accepted saves left rows: two alias addresses, one template id, one signature.
    EXPECT_EQ(count("SELECT COUNT(*) FROM mail_aliases"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM mail_templates"), 1);
    // SQLite's length() counts characters in a text. The last accepted signature was 2000
    // characters plus trailing blanks, so 2000 also proves that those blanks were not stored.
    EXPECT_EQ(scalar("SELECT length(text) FROM mail_signatures"), "2000");
}

TEST_F(Identities, AliasUpsertIgnoresCaseAndKeepsFirstCreation) {
    // Fields are cleaned differently: the address is trimmed and lowered, the name trimmed, the
    // reply-to trimmed with its capitals kept, and the signature loses trailing blanks but keeps
    // its leading line feed.
    ASSERT_TRUE(storage_->save_alias(
        {"acc", "  Ana.Souza@Exemplo.COM ", " Ana ", " resp@Exemplo.com ", "\n-- \nAna  \n"},
        "eu@exemplo.com.br", "2025-01-01T08:00:00Z"));
    EXPECT_EQ(
        scalar("SELECT address || '|' || name || '|' || reply_to || '|' || signature || '|' || created_at"
               " FROM mail_aliases"),
        "ana.souza@exemplo.com|Ana|resp@Exemplo.com|\n-- \nAna|2025-01-01T08:00:00Z");

    // The address differs in case alone, so it must hit the existing row. The empty reply-to and
    // signature replace the old values, and do not mean "leave unchanged"; the creation time is
    // the one thing kept.
    ASSERT_TRUE(storage_->save_alias({"acc", "ANA.SOUZA@exemplo.com", "Ana S.", "", ""}, "eu@exemplo.com.br",
                                     "2025-02-01T08:00:00Z"));
    auto aliases = storage_->aliases();
    ASSERT_TRUE(aliases);
    ASSERT_EQ(aliases->size(), 1u);
    EXPECT_EQ(aliases->front(), (AliasRecord{"acc", "ana.souza@exemplo.com", "Ana S.", "", ""}));
    EXPECT_EQ(scalar("SELECT created_at FROM mail_aliases"), "2025-01-01T08:00:00Z");

    // Full Unicode lower-casing on the way in.
    ASSERT_TRUE(storage_->save_alias(alias("ÉLIO@Exemplo.com"), "eu@exemplo.com.br", "t"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM mail_aliases WHERE address = 'élio@exemplo.com'"), 1);
}

TEST_F(Identities, AliasReadsMatchAndDeleteIgnoringCase) {
    add_account("b-acc", "b@exemplo.com");
    // Saved out of order and in mixed case, so the sorted list below cannot come from insertion
    // order: it goes by account first, then by the lowered address.
    for (auto [account, address] : {std::pair{"b-acc", "zeca@x.com"},
                                    {"acc", "Bia@x.com"},
                                    {"acc", "ana@x.com"},
                                    {"acc", "CAIO@x.com"}})
        ASSERT_TRUE(storage_->save_alias({account, address, "N", "r@x.com", ""}, "own@x.com", "t"));

    auto listed = storage_->aliases();
    ASSERT_TRUE(listed);
    std::vector<std::string> order;
    for (const auto& a : *listed)
        order.push_back(a.account_id + "/" + a.address);
    EXPECT_EQ(order, (std::vector<std::string>{"acc/ana@x.com", "acc/bia@x.com", "acc/caio@x.com",
                                               "b-acc/zeca@x.com"}));

    // The lookup trims and lowers its argument, and the identity carries the stored address, not
    // the text that was asked for.
    auto identity = storage_->alias_identity("acc", "  BIA@X.COM ");
    ASSERT_TRUE(identity);
    EXPECT_EQ(*identity, (domain::SenderIdentity{"bia@x.com", "N", "r@x.com"}));
    // The alias exists under "acc"; another account asking for it gets no identity, and that is
    // not an error.
    EXPECT_EQ(storage_->alias_identity("b-acc", "bia@x.com").value(), std::nullopt);

    ASSERT_TRUE(storage_->delete_alias("acc", " Caio@X.com "));
    ASSERT_TRUE(storage_->delete_alias("acc", "nobody@x.com"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM mail_aliases"), 3);

    expect_sqlite_failure(storage_->save_alias({"missing", "a@x.com", "", "", ""}, "own@x.com", "t"));
    sql("DELETE FROM accounts WHERE id = 'acc'");
    // Removing the account takes its two remaining aliases along, leaving the one of "b-acc".
    EXPECT_EQ(count("SELECT COUNT(*) FROM mail_aliases"), 1);
}

TEST_F(Identities, MarkAliasMessagesSkipsFailedSenders) {
    // The alias belongs to "acc" alone. The message in "other" has the same sender and must stay
    // unmarked, as that account has no alias.
    ASSERT_TRUE(storage_->save_alias(alias("Vendas@Loja.com"), "eu@exemplo.com.br", "t"));
    add_message({.id = "from-alias", .sender_address = "VENDAS@loja.com"});
    add_message({.id = "verified", .sender_address = "vendas@loja.com", .sender_auth = "verified"});
    add_message({.id = "forged", .sender_address = "vendas@loja.com", .sender_auth = "failed"});
    add_message({.id = "stranger", .sender_address = "outro@loja.com"});
    add_message({.id = "no-sender"});
    add_account("other");
    add_message({.account = "other", .id = "other-account", .sender_address = "vendas@loja.com"});

    auto changed = storage_->mark_alias_messages("acc");
    ASSERT_TRUE(changed);
    // "from-alias" and "verified" are marked. "forged" has the right address but its sender check
    // failed, so treating it as own mail would let a false sender pass for the user.
    EXPECT_EQ(*changed, 2u);
    EXPECT_EQ(
        scalar(
            "SELECT group_concat(id, ',') FROM (SELECT id FROM messages WHERE author_self = 1 ORDER BY id)"),
        "from-alias,verified");
    // The result counts rows that change, not rows that match, so a second run over the same mail
    // gives 0.
    EXPECT_EQ(storage_->mark_alias_messages("acc").value(), 0u);
    EXPECT_EQ(storage_->mark_alias_messages("other").value(), 0u);
}

TEST_F(Identities, TemplatesSortIgnoringCaseAndUpdateInPlace) {
    // "Alfa", "alfa 2" and "Beta" tell the two orders apart: by bytes, capitals come first and
    // "alfa 2" would land after "Beta".
    for (auto [id, name] : {std::pair{"1", "beta"}, {"2", "Alfa"}, {"3", "alfa 2"}, {"4", "Beta"}})
        ASSERT_TRUE(storage_->save_template({id, name, "corpo  \n"}, "2025-01-01T00:00:00Z"));
    // Same id, so the template is updated and not added, and its new name moves it to the end of
    // the list. The body keeps its leading blanks and loses the trailing ones; the name is trimmed
    // on both sides.
    ASSERT_TRUE(storage_->save_template({"1", " gama ", "  novo corpo \n\n"}, "2025-02-01T00:00:00Z"));
    auto listed = storage_->templates();
    ASSERT_TRUE(listed);
    std::vector<std::string> names;
    for (const auto& t : *listed)
        names.push_back(t.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Alfa", "alfa 2", "Beta", "gama"}));
    EXPECT_EQ(listed->back(), (TemplateRecord{"1", "gama", "  novo corpo"}));
    EXPECT_EQ(scalar("SELECT updated_at FROM mail_templates WHERE id = '1'"), "2025-02-01T00:00:00Z");

    // The two deletes together remove one row, from four to three. The one that matches nothing
    // still reports success.
    ASSERT_TRUE(storage_->delete_template(" 1"));
    ASSERT_TRUE(storage_->delete_template("1"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM mail_templates"), 3);
}

TEST_F(Identities, SendIdentityOfAQueuedSend) {
    add_send({.id = "op1"});
    // The identity is written directly in SQL, so this test covers reading alone. An operation
    // with no identity row gives nullopt, not an error.
    sql("INSERT INTO send_identities(operation_id, from_address, from_name, reply_to)"
        " VALUES ('op1', 'vendas@loja.com', 'Loja', 'sac@loja.com')");
    EXPECT_EQ(storage_->send_identity("op1").value(),
              (domain::SenderIdentity{"vendas@loja.com", "Loja", "sac@loja.com"}));
    EXPECT_EQ(storage_->send_identity("op2").value(), std::nullopt);
}

TEST_F(Identities, SignaturesKeepLeadingBlanksAndClearWhenBlank) {
    add_account("b");
    // "b" is saved before "acc", yet the list below returns "acc" first, so the order does not
    // follow insertion.
    ASSERT_TRUE(storage_->set_signature("b", "\n  Bia\n", false, "t1"));
    ASSERT_TRUE(storage_->set_signature("acc", "Ana", true, "t1"));
    auto listed = storage_->signatures();
    ASSERT_TRUE(listed);
    EXPECT_EQ(*listed,
              (std::vector<signatures::SignatureRecord>{{"acc", "Ana", true}, {"b", "\n  Bia", false}}));

    // A text of nothing but blanks removes the stored signature, so one row is left, not two with
    // one empty.
    ASSERT_TRUE(storage_->set_signature("acc", " \n\u3000 ", true, "t2"));
    EXPECT_EQ(storage_->signatures()->size(), 1u);
    // Clearing stores nothing, so it succeeds even for an account that does not exist. A real text
    // has to insert a row, and then the unknown account makes SQLite fail.
    ASSERT_TRUE(storage_->set_signature("missing", "  ", true, "t2"));
    expect_sqlite_failure(storage_->set_signature("missing", "x", true, "t2"));
    // A refused text leaves the stored one.
    expect_refused(storage_->set_signature("b", repeat("x", 2001), true, "t3"),
                   signatures::kSignatureTooLong);
    // The refused call passed true and "t3"; the 0 and "t1" show that neither the flag nor the
    // time was written ahead of the length check. With the signature of "acc" cleared, this is the
    // single row.
    EXPECT_EQ(scalar("SELECT text || '|' || in_replies || '|' || updated_at FROM mail_signatures"),
              "\n  Bia|0|t1");
}

} // namespace
} // namespace corvella::storage::testing::identities_cases
