/*
 * Connects the two photo stores to the platform's defaults, clock and one shared source of photos,
 * and answers requests for contacts from a list reused for less than a minute.
 */
#include "model/AppModel.h"
#include "model/session/Commands.h"
#include "platform/Clock.h"
#include "platform/DeliverableSettings.h"
#include "platform/Folders.h"

namespace corvella::app {

void AppModel::setUpPhotos() {
    if (auto data = folders::dataDirectory())
        accountPhotos_.setDirectory(*data + QStringLiteral("/account-photos"));
    photos_.setDefaults(platform_.defaults);
    photos_.setClock(platform_.clock);
    accountPhotos_.setDefaults(platform_.defaults);
    accountPhotos_.setClock(platform_.clock);
    PhotoSources::Layers layers;
    layers.contacts = platform_.contactPhotos;
    layers.fetch = platform_.photoFetch;
    layers.cacheFolder = folders::cacheDirectory().value_or(QString());
    layers.gravatarBase = deliverable::setting("gravatar.base_url");
    layers.gravatarDomain = deliverable::setting("gravatar.domain");
    // Both stores take their resolver from this one object, so it is built before the two calls
    // below.
    photoSources_ = std::make_unique<PhotoSources>(std::move(layers), this);
    photos_.setResolve(photoSources_->resolver());
    accountPhotos_.setResolve(photoSources_->resolver());
}

void AppModel::contacts(std::function<void(std::vector<Contact>)> done) {
    auto now = [this] {
        return platform_.clock ? platform_.clock->now() : QDateTime::currentDateTimeUtc();
    };
    // An entry stamped 12:00:00 still answers at 12:00:59; at 12:01:00 the contacts are asked for
    // again.
    if (contactsCache_ && contactsCache_->first.secsTo(now()) < 60) {
        done(contactsCache_->second);
        return;
    }
    if (!client_) {
        contactsCache_.emplace(now(), std::vector<Contact>{});
        done({});
        return;
    }
    client_->call(command::mail_contacts(), {}, this, [this, now, done](CallResult reply) {
        std::vector<Contact> list;
        if (reply)
            list = decodeContacts(*reply).value_or(std::vector<Contact>{});
        // Stamped when the reply arrives, not when the request left, so a slow call does not
        // shorten the minute.
        contactsCache_.emplace(now(), list);
        done(std::move(list));
    });
}

} // namespace corvella::app
