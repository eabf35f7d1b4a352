// The page's texts in one language: the catalogue i18n/<lang>.json of the
// person's choice (kept in this browser), else of the first of the
// browser's languages that languages.json (the program's list too) offers,
// else English. A text that the catalogue lacks is shown in English, never
// as its key, and marked as English where it stands, so that a screen
// reader reads it with an English voice.
import { GIVE_UP_MS } from './api.js';

const CHOSEN = 'tallowcast.language';
const FALLBACK = 'en';

let catalogue = {};
let current = FALLBACK;
let plurals = new Intl.PluralRules(FALLBACK);
// The keys whose texts come from the English catalogue in another language,
// and those texts as patterns that match them whatever fills their
// placeholders.
let borrowed = new Set();
let borrowedTexts = [];

// One comparable key per language: Norwegian Bokmål and Nynorsk count as
// Norwegian, and Chinese goes by its script (zh-TW reads zh-Hant). Null for
// what is no language tag.
function comparable(tag) {
  try {
    const { language, script } = new Intl.Locale(tag).maximize();
    if (language === 'zh') return `zh-${script}`;
    return ['nb', 'nn'].includes(language) ? 'no' : language;
  } catch {
    return null;
  }
}

// The first of `preferred` (BCP 47 tags) that one of `offered` serves.
function pickLanguage(preferred, offered) {
  const keys = offered.map(comparable);
  const key = preferred.map(comparable).find((wanted) => wanted && keys.includes(wanted));
  return key ? offered[keys.indexOf(key)] : FALLBACK;
}

function stored() {
  try {
    return localStorage.getItem(CHOSEN);
  } catch {
    return null;
  }
}

export const language = () => current;
export const hasText = (key) => key in catalogue;

const forms = (text) => (typeof text === 'object' ? Object.values(text) : [text]);
const literal = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
const pattern = (text) => new RegExp(`^${text.split(/\{\w+\}/).map(literal).join('[^]*')}$`);

// Puts `text`, made by t(), into `element`, marked English when it is
// English on a page in another language.
export function showText(element, text) {
  element.textContent = text;
  if (borrowedTexts.some((english) => english.test(text))) element.lang = FALLBACK;
  else element.removeAttribute('lang');
}

// `items` as one list in words, all of them or (`type` 'disjunction') any.
export const listOf = (items, type = 'conjunction') => new Intl.ListFormat(current, { type }).format(items);

// A text from the NAS's files or from a device, put into a message:
// isolated (FIRST STRONG ISOLATE ... POP DIRECTIONAL ISOLATE), so that no
// direction mark in it reorders the message around it.
export function isolated(text) {
  return `\u2068${text}\u2069`;
}

// The text of `key` with each {name} replaced by params[name]; a text
// given per plural category is chosen by params.count.
export function t(key, params = {}) {
  let text = catalogue[key] ?? key;
  if (typeof text === 'object') text = text[plurals.select(params.count)] ?? text.other;
  return text.replace(/\{(\w+)\}/g, (whole, name) => {
    const value = params[name];
    if (value === undefined) return whole;
    return typeof value === 'number' ? new Intl.NumberFormat(current).format(value) : value;
  });
}

export function translate(root) {
  for (const element of root.querySelectorAll('[data-t]')) {
    element.textContent = t(element.dataset.t);
    if (borrowed.has(element.dataset.t)) element.lang = FALLBACK;
  }
  for (const element of root.querySelectorAll('[data-t-label]')) {
    element.ariaLabel = t(element.dataset.tLabel);
  }
}

// An option in the language of its label ({ lang, dir } of languages.json).
export function option(label, value, selected, { lang, dir } = {}) {
  const option = new Option(label, value, false, selected);
  if (lang) Object.assign(option, { lang, dir });
  return option;
}

// Keeps `lang` as this browser's choice and opens the page in it.
export function chooseLanguage(lang) {
  try {
    localStorage.setItem(CHOSEN, lang);
  } catch {
    // Without storage the choice lasts for this load only.
  }
  location.reload();
}

async function fetchJson(url) {
  const response = await fetch(url, { signal: AbortSignal.timeout(GIVE_UP_MS) });
  if (!response.ok) throw new Error(`${url}: ${response.status}`);
  return response.json();
}

// The languages as languages.json lists them ({ nas, kvx, lang, dir, name }).
export const languages = fetchJson('languages.json');

async function load() {
  const offered = await languages;
  // A choice kept under an older tag of its language still counts.
  const wanted = pickLanguage([stored(), ...navigator.languages].filter(Boolean), offered.map(({ lang }) => lang));
  const [own, english] = await Promise.all([
    wanted === FALLBACK ? {} : fetchJson(`i18n/${wanted}.json`).catch(() => null),
    fetchJson(`i18n/${FALLBACK}.json`).catch(() => ({})),
  ]);
  current = own ? wanted : FALLBACK;
  catalogue = { ...english, ...own };
  if (current !== FALLBACK) borrowed = new Set(Object.keys(english).filter((key) => !(key in own)));
  borrowedTexts = [...borrowed].flatMap((key) => forms(english[key])).map(pattern);
  plurals = new Intl.PluralRules(current);
  const { dir } = offered.find(({ lang }) => lang === current) || {};
  Object.assign(document.documentElement, { lang: current, dir: dir || 'ltr' });
  document.title = t('page.title', { app: 'tallowcast' });
  translate(document);
  const menu = document.getElementById('page-language');
  menu.replaceChildren(...offered.map((row) => option(row.name, row.lang, row.lang === current, row)));
  document.documentElement.classList.remove('untranslated');
}

// Settles once the page shows its texts.
export const ready = load();
