"use strict";

// The build fills these in from settings.cmake, where semicolons separate the items of a list.

const GARDEN_PATTERNS = {
  FACEBOOK: "@KELVARO_GARDEN_FACEBOOK@".split(";"),
  LINKEDIN: "@KELVARO_GARDEN_LINKEDIN@".split(";"),
  TWITTER: "@KELVARO_GARDEN_TWITTER@".split(";"),
  GOOGLE: "@KELVARO_GARDEN_GOOGLE@".split(";"),
  INSTAGRAM: "@KELVARO_GARDEN_INSTAGRAM@".split(";"),
  VKONTAKTE: "@KELVARO_GARDEN_VKONTAKTE@".split(";"),
  YOUTUBE: "@KELVARO_GARDEN_YOUTUBE@".split(";"),
  PAYPAL: "@KELVARO_GARDEN_PAYPAL@".split(";"),
  KELVARO: "@KELVARO_GARDEN_KELVARO@".split(";"),
};

const MAKER_PORTAL_DOMAINS = "@KELVARO_MAKER_PORTAL_DOMAINS@".split(";");

const DNS_PAIRS = {
  google: "@KELVARO_GOOGLE_DNS@".split(";"),
  opendns: "@KELVARO_OPEN_DNS@".split(";"),
};
