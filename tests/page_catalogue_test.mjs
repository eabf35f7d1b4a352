// The settings page's language catalogues (web/i18n/<lang>.json), one for
// every language of web/languages.json: each has every key of the English
// one, with the same placeholders and the plural forms its language needs,
// none keeps an English text, and each keeps its language's punctuation;
// every key the page names exists, and only js/codes.js knows the
// program's error numbers.
// Run: node --test tests/page_catalogue_test.mjs
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { test } from 'node:test';

const web = new URL('../web/', import.meta.url);
const readJson = (path) => JSON.parse(readFileSync(new URL(path, web), 'utf8'));
const rows = readJson('languages.json');
const languages = rows.map(({ lang }) => lang);
const english = readJson('i18n/en.json');
const catalogues = Object.fromEntries(languages.map((lang) => {
  try {
    return [lang, readJson(`i18n/${lang}.json`)];
  } catch {
    return [lang, {}]; // missing or not JSON: every key is missing
  }
}));

// Words that are the same in English and that language, each checked by a
// native speaker's eye rather than by this test.
const SAME_AS_ENGLISH = {
  de: ['library.videos', 'folders.name'],
  fr: ['library.photos', 'service.title'],
  pl: ['folders.count'],
};

const placeholders = (text) => [...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort();
// A text made of placeholders and punctuation alone has no words to translate.
const hasWords = (text) => /\p{L}/u.test(text.replace(/\{\w+\}/g, ''));
const forms = (value) => (typeof value === 'string' ? [value] : Object.values(value));

// Punctuation that each language sets apart, as its own typography wants:
// [what, a pattern of what is wrong]. French keeps a narrow no-break space
// (U+202F) before ? ! ; and inside « », and a no-break space (U+00A0)
// before a colon; Japanese and Chinese write the full-width ？！：.
const FULL_WIDTH = [['half-width ? ! or :', /[?!:]/]];
const PUNCTUATION = {
  fr: [
    ['? ! or ; without U+202F before it', /(?<!\u202f)[?!;]/],
    ['« without U+202F after it', /«(?!\u202f)/],
    ['» without U+202F before it', /(?<!\u202f)»/],
    [': without U+00A0 before it', /(?<!\u00a0):/],
    ['U+202F or U+00A0 where no punctuation follows', /(?<!«)\u202f(?![?!;»])|\u00a0(?!:)/],
  ],
  ja: FULL_WIDTH,
  'zh-Hans': FULL_WIDTH,
  'zh-Hant': FULL_WIDTH,
};

test('every language of languages.json has a catalogue, and nothing else does', () => {
  const files = readdirSync(new URL('i18n/', web)).map((name) => name.replace(/\.json$/, '')).sort();
  assert.deepEqual(files, [...languages].sort());
});

for (const lang of languages) {
  const catalogue = catalogues[lang];
  test(`${lang}: the keys, placeholders and plural forms of the English catalogue`, () => {
    assert.deepEqual(Object.keys(catalogue).sort(), Object.keys(english).sort());
    const categories = new Intl.PluralRules(lang).resolvedOptions().pluralCategories.sort();
    for (const [key, value] of Object.entries(english)) {
      const wanted = [...new Set(forms(value).flatMap(placeholders))].sort();
      const theirs = catalogue[key];
      assert.equal(typeof theirs, typeof value, `${lang} ${key}: a text, or one per plural form`);
      if (typeof value === 'object') {
        assert.deepEqual(Object.keys(theirs).sort(), categories, `${lang} ${key}: plural forms`);
      }
      for (const form of forms(theirs)) {
        assert.ok(form.trim() !== '', `${lang} ${key}: empty`);
        assert.deepEqual([...new Set(placeholders(form))].sort(), wanted, `${lang} ${key}: placeholders in ${form}`);
      }
    }
  });

  test(`${lang}: the punctuation of its language`, () => {
    for (const [what, wrong] of PUNCTUATION[lang] || []) {
      for (const [key, value] of Object.entries(catalogue)) {
        for (const form of forms(value)) assert.doesNotMatch(form, wrong, `${lang} ${key}: ${what}`);
      }
    }
  });

  if (lang === 'en') continue;
  test(`${lang}: no text stays English`, () => {
    const allowed = new Set(SAME_AS_ENGLISH[lang] || []);
    for (const [key, value] of Object.entries(english)) {
      const theirs = forms(catalogue[key]);
      if (!allowed.has(key)) {
        for (const form of forms(value).filter(hasWords)) {
          assert.ok(!theirs.includes(form), `${lang} ${key} is English: ${form}`);
        }
      }
      for (const form of theirs) assert.doesNotMatch(form, /\b(the|and|with|your)\b/i, `${lang} ${key}`);
    }
  });
}

test('every language names its tag and direction, Portuguese as Brazilian', () => {
  for (const { lang, dir } of rows) {
    assert.equal(Intl.getCanonicalLocales(lang)[0], lang, `${lang}: a canonical tag`);
    assert.ok(['ltr', 'rtl'].includes(dir), `${lang}: dir ${dir}`);
  }
  assert.ok(languages.includes('pt-BR') && !languages.includes('pt'));
});

test('only js/codes.js knows the error numbers, and every key the page names is in the catalogues', () => {
  const html = readFileSync(new URL('index.html', web), 'utf8');
  assert.doesNotMatch(html, /\b5\d{3}\b/, 'index.html names an error number');
  const named = [...html.matchAll(/data-t(?:-label)?="([^"]+)"/g)].map((m) => m[1]);
  for (const file of readdirSync(new URL('js/', web))) {
    const code = readFileSync(new URL(`js/${file}`, web), 'utf8');
    if (file !== 'codes.js') assert.doesNotMatch(code, /\b5\d{3}\b/, `${file} names an error number`);
    named.push(...[...code.matchAll(/\bt\('([\w.]+)'/g)].map((m) => m[1]));
    named.push(...[...code.matchAll(/'((?:page|common|restart|folders|picker|devices|advanced|library|history|error)\.\w+)'/g)]
      .map((m) => m[1]));
  }
  const missing = [...new Set(named)].filter((key) => !(key in english));
  assert.deepEqual(missing, []);
  const kinds = readFileSync(new URL('js/service.js', web), 'utf8').match(/KINDS = \[([^\]]*)\]/)[1];
  for (const kind of kinds.match(/\w+/g)) assert.ok(`restart.${kind}` in english, `restart.${kind}`);
});
