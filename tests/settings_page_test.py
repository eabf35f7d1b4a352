"""The settings page as a person uses it: headless Chromium, driven with the
keyboard where a person would type, through lighttpd and the real program on
a fresh sample NAS. After each change it reads the files on disk.

Usage: settings_page_test.py BASE_URL SIGNIN_PATH NAS_ROOT SHOT_DIR PID_FILE
Run by settings_page_test.sh, which starts and stops the web server and
passes the NAS's app folder and the URL paths of deploy/nas.env in the
environment.
"""
import base64
import datetime
import fcntl
import json
import os
import re
import sys
import tempfile
import time
import signal
import subprocess
import urllib.parse
import urllib.request
import zoneinfo

from selenium import webdriver
from selenium.common.exceptions import StaleElementReferenceException, TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select, WebDriverWait

BASE, SIGNIN, ROOT, SHOTS, PID_FILE = sys.argv[1:6]
APP = ROOT + os.environ['APP_BASE_DIR']
KVX = ROOT + os.environ['KVX_DIR']
PROGRAM, PAGE, SIGNIN_PROGRAM = (os.environ[name] for name in
                                 ('CGI_URL_PATH', 'PAGE_URL_PATH', 'SIGNIN_URL_PATH'))
WEB = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'web')
AXE_JS = os.environ['AXE_JS']
ENGLISH = 'en-US,en'
# The page shows times in the browser's zone; one away from UTC shows that.
ZONE = 'Europe/Berlin'
CHROMIUM_FLAGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic',
                  '--no-first-run', '--disable-background-networking',
                  '--disable-component-update', '--disable-sync']
SERVER_NAME = 'Dachboden-NAS & Co. + 100% = ; ö'
NEW_FOLDER = ('Hörbücher; 50% + mehr = Kinder', '/Music/Rock & Roll/Live')
# What the folder picker shows of the sample NAS: its shares with a
# directory, and in Music the folders but not the NAS's own (@eaDir,
# .thumbnails), the link Favourites or a file.
SHARES = ['Music', 'Photo', 'Video']
IN_MUSIC = ['Hörspiele', 'Jazz', 'Klassik', 'Rock & Roll']
RENAMED_FOLDER = ('Hörspiele', '/Music/Hörspiele')
SEEDED = ['Live 1', 'Live 2', 'Live 3']
# The page gives up on a request after this many seconds.
GIVE_UP_SECONDS = 15
NOT_WRITTEN = 'The settings could not be saved: their files are in use, or the NAS does not let the app write them.'
KEPT = 'Not saved. What you entered is still here.'


def isolated(text):
    """A text from the NAS as the page puts it into a message: between
    FIRST STRONG ISOLATE and POP DIRECTIONAL ISOLATE."""
    return f'\u2068{text}\u2069'


def plain(text):
    """A text without the isolates around the NAS's texts in it."""
    return text.replace('\u2068', '').replace('\u2069', '')


def disk(name):
    with open(os.path.join(KVX, name), encoding='utf-8') as f:
        return f.read()


def kvx_value(key):
    match = re.search(rf'^{key} = (.*)$', disk('KVX.conf'), re.M)
    return match.group(1) if match else None


def seed_folders():
    """Three more folders on the sample NAS, so the list has two pages."""
    with open(os.path.join(KVX, 'SHARE.conf'), 'a', encoding='utf-8') as f:
        f.write(''.join(f'{name}\n' for name in SEEDED))
    conf = disk('KVX.conf')
    extra = ''.join(f'/volume1/Music/{name},' for name in SEEDED)
    with open(os.path.join(KVX, 'KVX.conf'), 'w', encoding='utf-8') as f:
        f.write(re.sub(r'^(folders = .*)$', lambda m: m.group(1) + extra, conf, flags=re.M))


class Story:
    """The browser, the checks made so far and what the page sent."""

    def __init__(self):
        self.passed = 0
        self.expected_failures = set()
        options = webdriver.ChromeOptions()
        options.binary_location = '/usr/bin/chromium'
        for flag in CHROMIUM_FLAGS:
            options.add_argument(flag)
        self.profile = tempfile.TemporaryDirectory(prefix='tallowcast-chromium-')
        options.add_argument(f'--user-data-dir={self.profile.name}')
        options.add_argument('--window-size=1280,900')
        options.add_argument('--lang=en-US')
        options.add_experimental_option('prefs', {'intl.accept_languages': ENGLISH})
        options.set_capability('goog:loggingPrefs', {'browser': 'ALL', 'performance': 'ALL'})
        self.service = Service('/usr/bin/chromedriver', env={**os.environ, 'TZ': 'UTC'})
        self.service.start()
        with open(PID_FILE, 'a') as f:
            f.write(f'{self.service.process.pid}\n')
        self.driver = webdriver.Chrome(service=self.service, options=options)
        self.driver.execute_cdp_cmd('Emulation.setTimezoneOverride', {'timezoneId': ZONE})
        self.driver.execute_cdp_cmd('Network.enable', {})
        self.requests = {}
        self.user_agent = self.driver.execute_script('return navigator.userAgent')
        with open(AXE_JS, encoding='utf-8') as f:
            self.axe = f.read()

    def prefer_languages(self, accept):
        """The browser's preferred languages, as a person sets them."""
        self.driver.execute_cdp_cmd('Network.setUserAgentOverride',
                                    {'userAgent': self.user_agent, 'acceptLanguage': accept})

    def color_scheme(self, scheme):
        self.driver.execute_cdp_cmd('Emulation.setEmulatedMedia', {
            'features': [{'name': 'prefers-color-scheme', 'value': scheme}]})

    def load(self):
        """Opens the page afresh and waits until every section shows its data."""
        self.driver.get(BASE + PAGE)
        self.wait_shown()

    def wait_shown(self):
        self.wait('every section shows its data', lambda: self.driver.execute_script(
            "return performance.getEntriesByName('tallowcast:shown').length") == 1)

    def axe_violations(self):
        """axe-core's findings on the page as it is now."""
        return self.driver.execute_async_script(
            'const done = arguments[arguments.length - 1];'
            'if (!window.axe) (0, eval)(arguments[0]);'
            'axe.run(document, { resultTypes: ["violations"] }).then((result) => done(result.violations'
            '.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`)));', self.axe)

    def close(self):
        try:
            self.driver.quit()
        finally:
            self.service.stop()
            self.profile.cleanup()

    def ok(self, what):
        self.passed += 1
        print(f'ok: {what}', flush=True)

    def expect(self, what, actual, expected):
        if actual != expected:
            raise AssertionError(f'{what}: expected {expected!r}, got {actual!r}')
        self.ok(what)

    def wait(self, what, condition, seconds=10):
        # An element that the page replaced between finding and reading it
        # (a list drawn again after a save) is looked up again.
        try:
            result = WebDriverWait(self.driver, seconds, poll_frequency=0.1,
                                   ignored_exceptions=(StaleElementReferenceException,)).until(
                lambda d: condition())
        except TimeoutException:
            raise AssertionError(f'{what}: not seen within {seconds} s') from None
        self.ok(what)
        return result

    def focused(self):
        return self.driver.switch_to.active_element

    def phone(self, width=390, height=844):
        """The window as a phone's, until desktop()."""
        self.driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride',
                                    {'width': width, 'height': height, 'deviceScaleFactor': 1, 'mobile': True})

    def desktop(self):
        self.driver.execute_cdp_cmd('Emulation.clearDeviceMetricsOverride', {})

    def not_saved(self, scope_id):
        """The note beside a failed save in #scope_id: its words and its
        Try again button, or None when there is no such note."""
        notes = [n for n in self.el(scope_id).find_elements(By.CLASS_NAME, 'not-saved') if n.is_displayed()]
        if not notes:
            return None
        buttons = [b for b in notes[0].find_elements(By.TAG_NAME, 'button') if b.is_displayed()]
        return notes[0].text.replace('Try again', '').strip(), (buttons[0] if buttons else None)

    def el(self, element_id):
        return self.driver.find_element(By.ID, element_id)

    def text(self, element_id):
        return self.el(element_id).text

    def status_says(self, element_id, words):
        return self.wait(f'#{element_id} says "{words}"', lambda: words in self.text(element_id))

    def items(self, list_id):
        """The titles a list shows, read at one moment (the page redraws
        a list whole)."""
        return self.driver.execute_script(
            'return [...document.querySelectorAll(`#${arguments[0]} .item-title`)]'
            '.map((title) => title.textContent)', list_id)

    def retype(self, element_id, text):
        field = self.el(element_id)
        field.send_keys(Keys.CONTROL, 'a')
        field.send_keys(Keys.DELETE)
        field.send_keys(text)
        return field

    def press(self, element):
        """Activates a control from the keyboard, as a person without a
        mouse does: focus it, then Enter (space for a check box or switch)."""
        self.driver.execute_script('arguments[0].focus()', element)
        toggle = element.get_attribute('type') == 'checkbox'
        element.send_keys(Keys.SPACE if toggle else Keys.ENTER)

    def button(self, scope_id, name):
        for b in self.el(scope_id).find_elements(By.TAG_NAME, 'button'):
            if plain(b.accessible_name) == name:
                return b
        raise AssertionError(f'no button "{name}" in #{scope_id}')

    def confirm(self, yes, cancel='Cancel'):
        dialog = self.el('confirm')
        self.wait('the confirmation dialog opens', dialog.is_displayed)
        self.expect('the dialog focuses Cancel first',
                    self.driver.switch_to.active_element.text, cancel)
        self.press(self.button('confirm', yes))
        self.wait('the dialog closes', lambda: not dialog.is_displayed())

    def picker(self):
        """What the open folder picker shows: its trail and its folders."""
        return self.driver.execute_script(
            'const names = (id) => [...document.querySelectorAll(`#${id} button`)].map((b) => b.textContent);'
            'return [names("picker-trail"), names("picker-list")]')

    def picker_shows(self, trail, folders):
        self.wait(f'the picker shows {"/".join(trail[1:]) or "the shares"}',
                  lambda: self.picker() == [trail, folders])

    def no_axe_violations(self, when):
        self.expect(f'axe-core finds nothing {when}', self.axe_violations(), [])

    def looks_right(self, when, name, whole=True):
        """axe-core finds nothing in light and dark, and a screenshot of
        each at 1280 and 390 px (as for screenshot) is named after `name`."""
        for scheme in ('light', 'dark'):
            self.color_scheme(scheme)
            self.no_axe_violations(f'{when}, {scheme}')
            for width in (1280, 390):
                self.screenshot(f'settings-page-{name}-{width}-{scheme}.png', width, whole=whole)
        self.color_scheme('light')

    def network(self, given_up=False):
        """Checks every request since the last call: each must have
        answered, with success unless the step expected that failure, or,
        with `given_up`, have been given up by the page."""
        entries = self.driver.get_log('performance')
        answers = []
        for entry in entries:
            message = json.loads(entry['message'])['message']
            params = message.get('params', {})
            method = message.get('method')
            if method == 'Network.requestWillBeSent':
                self.requests[params['requestId']] = params['request']
            elif method == 'Network.loadingFailed' and not given_up:
                url = self.requests.get(params['requestId'], {}).get('url', '?')
                raise AssertionError(f'request failed: {url}: {params.get("errorText")}')
            elif method == 'Network.responseReceived':
                response = params['response']
                # A change refused for its revision (412) comes with the 5412
                # line, which the step must expect.
                refused = response['status'] == 412 and any(code == 5412 for _, code in self.expected_failures)
                if response['status'] >= 400 and SIGNIN_PROGRAM not in response['url'] and not refused:
                    raise AssertionError(f'{response["url"]} answered {response["status"]}')
                if PROGRAM in response['url']:
                    answers.append(params['requestId'])
        for request_id in answers:
            request = self.requests[request_id]
            form = urllib.parse.parse_qs(urllib.parse.urlsplit(request['url']).query)
            form.update(urllib.parse.parse_qs(request.get('postData', '')))
            act = form.get('act', ['?'])[0]
            try:
                body = self.driver.execute_cdp_cmd('Network.getResponseBody',
                                                   {'requestId': request_id})['body']
            except Exception:  # the body of a request still in flight
                continue
            answer = json.loads(body)
            if answer.get('success') is not True and \
                    (act, answer.get('error_code')) not in self.expected_failures:
                raise AssertionError(f'{act} answered {body!r} unexpectedly')
        return answers

    def console_errors(self):
        # The browser logs every answer of 412 (a change refused for its
        # revision, which the page handles) as failing to load.
        return [e for e in self.driver.get_log('browser')
                if e['level'] == 'SEVERE' and '(Precondition Failed)' not in e['message']]

    def screenshot(self, name, width, whole=True, element_id=None):
        """A screenshot at `width` CSS pixels, of the whole page or (for
        a dialog in the middle of the window) of a window 900 high, or of
        the element `element_id` alone."""
        cdp = self.driver.execute_cdp_cmd
        self.driver.execute_script('document.activeElement.blur()')
        cdp('Emulation.setDeviceMetricsOverride',
            {'width': width, 'height': 900, 'deviceScaleFactor': 1, 'mobile': width < 600})
        height = self.driver.execute_script('return document.documentElement.scrollHeight') if whole else 900
        cdp('Emulation.setDeviceMetricsOverride',
            {'width': width, 'height': height, 'deviceScaleFactor': 1, 'mobile': width < 600})
        clip = {}
        if element_id:
            box = self.driver.execute_script(
                'const r = document.getElementById(arguments[0]).getBoundingClientRect();'
                'return { x: r.x + scrollX, y: r.y + scrollY, width: r.width, height: r.height, scale: 1 }',
                element_id)
            clip = {'clip': box}
        shot = cdp('Page.captureScreenshot', {'format': 'png', 'captureBeyondViewport': whole, **clip})
        cdp('Emulation.clearDeviceMetricsOverride', {})
        path = os.path.join(SHOTS, name)
        with open(path, 'wb') as f:
            f.write(base64.b64decode(shot['data']))
        print(f'screenshot: {path}', flush=True)


def catalogue(lang):
    with open(os.path.join(WEB, 'i18n', f'{lang}.json'), encoding='utf-8') as f:
        return json.load(f)


def shown_time(seconds):
    """A time as the page shows it on the sample NAS: DateFormat 2
    (MM/DD/YYYY) and TimeFormat 1 (12 hours), in the browser's zone."""
    t = datetime.datetime.fromtimestamp(seconds, zoneinfo.ZoneInfo(ZONE))
    return f'{t:%m/%d/%Y} {t.hour % 12 or 12}:{t:%M} {"AM" if t.hour < 12 else "PM"}'


def sign_in(s):
    d = s.driver
    d.get(BASE + SIGNIN)
    s.wait('the link opens the settings page', lambda: d.current_url == BASE + PAGE)
    cookie = d.get_cookie('NAS_SID')
    s.expect('the session cookie', (cookie['httpOnly'], cookie['sameSite'], cookie['path']),
             (True, 'Strict', '/'))
    d.get(BASE + SIGNIN)
    s.wait('a used link says so',
           lambda: 'This sign-in link has been used or has expired.' in d.find_element(By.TAG_NAME, 'body').text)
    # The refused link's 403 and the first page's requests cut short by
    # leaving it are expected; the page is checked from its next load on.
    d.get_log('performance')
    d.get_log('browser')
    d.get(BASE + PAGE)
    return cookie['value']


def sees_every_section(s):
    s.wait('the server name', lambda: s.el('server-name').get_attribute('value') == 'Living room NAS')
    # The sections' first reads leave with the page's files, as index.html
    # preloads them, and each goes once: a read its preload does not match
    # would go again, later. The scan probe waits until the data shows.
    s.wait_shown()
    first = s.driver.execute_script('''
const shown = performance.getEntriesByName('tallowcast:shown')[0].startTime;
return performance.getEntriesByType('resource')
  .filter((r) => r.name.includes(arguments[0]) && r.startTime < shown && !r.name.endsWith('=checkscanning'))
  .map((r) => [decodeURIComponent(r.name.split('?act=')[1]), r.initiatorType]).sort();''', PROGRAM)
    s.expect('the first reads, each preloaded', first, sorted(
        [act, 'link'] for act in ['get', 'getsharefolder&page=1&limit=5', 'getadvance', 'getlist',
                                  'getblacklist', 'history&page=1&limit=5', 'check_volume']))
    # The clock's AM/PM comes from the browser's Intl, after a narrow space.
    s.expect('the last scan', s.text('last-scan').replace('\u202f', ' '), shown_time(1714557600))
    s.expect('the counts', [s.text(f'count-{k}') for k in ('music', 'photo', 'video')],
             ['1,284', '356', '97'])
    s.wait('the first page of folders', lambda: s.items('folder-list') ==
           ['Music', 'Jazz', 'Fotos Köln', 'Live 1', 'Live 2'])
    s.expect('the pager', s.text('folder-page'), 'Page 1 of 2')
    s.press(s.el('folder-next'))
    s.wait('the second page', lambda: s.items('folder-list') == ['Live 3'])
    s.press(s.el('folder-previous'))
    s.wait('back on the first page', lambda: s.items('folder-list')[:1] == ['Music'])
    language = Select(s.el('language'))
    s.wait('the language', lambda: language.first_selected_option.text == 'Deutsch')
    s.expect('every language by its own name', len(language.options), 18)
    interface = Select(s.el('interface'))
    s.expect('the interfaces', [o.get_attribute('value') for o in interface.options],
             ['Auto', 'LAN1', 'LAN2', 'Wifi1'])
    s.expect('the interface in use', interface.first_selected_option.get_attribute('value'), 'LAN1')
    s.expect('the renderer setting', s.el('force-default').is_selected(), False)
    s.wait('the devices', lambda: s.items('device-list') ==
           ['Living room TV', 'Kitchen speaker', 'Game console'])
    s.expect('which devices are allowed', [s.el(f'device-{i}').is_selected() for i in range(3)],
             [True, False, True])
    s.expect('no read-only warning', s.el('read-only').is_displayed(), False)
    s.network()


def page_language(s):
    return s.driver.execute_script('return document.documentElement.lang')


# The browser's preferred languages, and the page's language they give.
LANGUAGE_CASES = [
    ('de-DE,de;q=0.9,en;q=0.8', 'de'),
    ('fr-CA,de;q=0.5', 'fr'),
    ('ja-JP', 'ja'),
    ('zh-TW,zh;q=0.9', 'zh-Hant'),
    ('zh-CN,zh;q=0.9', 'zh-Hans'),
    ('nb-NO,nb', 'no'),
    ('pt-BR', 'pt-BR'),
    ('pt', 'pt-BR'),
    ('xx-YY,tlh', 'en'),
]
# The first font of the stack that each language with Han characters gets.
FIRST_FONT = {'ja': 'Hiragino Sans', 'ko': 'Apple SD Gothic Neo', 'zh-Hans': 'PingFang SC', 'zh-Hant': 'PingFang TC'}


def follows_the_browsers_languages(s):
    for accept, lang in LANGUAGE_CASES:
        s.prefer_languages(accept)
        s.load()
        s.expect(f'{accept} reads {lang}', (page_language(s), s.text('library-title')),
                 (lang, catalogue(lang)['library.title']))
        s.expect(f'{lang} runs left to right, in its script\'s fonts', s.driver.execute_script(
            'return [document.documentElement.dir, getComputedStyle(document.body).fontFamily.split(",")[0]]'),
            ['ltr', f'"{FIRST_FONT[lang]}"' if lang in FIRST_FONT else 'system-ui'])
    s.prefer_languages(ENGLISH)
    s.network()


def looks_right_in_five_languages(s):
    for lang, accept, count in (('en', ENGLISH, '1,284'), ('de', 'de-DE,de', '1.284'), ('fi', 'fi-FI,fi', '1 284'),
                                ('pl', 'pl-PL,pl', '1284'), ('ja', 'ja-JP,ja', '1,284')):
        s.prefer_languages(accept)
        s.load()
        texts = catalogue(lang)
        s.expect(f'the page in {lang}', [s.text('advanced-title'), s.text('devices-pending'),
                 s.text('count-music'), s.driver.title],
                 [texts['advanced.title'], '', count, texts['page.title'].replace('{app}', 'tallowcast')])
        for scheme in ('light', 'dark'):
            s.color_scheme(scheme)
            s.expect(f'axe-core finds nothing in {lang}, {scheme}', s.axe_violations(), [])
            for width in (1280, 390):
                s.screenshot(f'settings-page-{lang}-{width}-{scheme}.png', width)
            s.press(s.el('folder-browse'))
            s.wait('the picker shows the shares', lambda: s.picker()[1] == SHARES)
            s.focused().send_keys(Keys.ENTER)
            s.wait('and the folders in Music', lambda: s.picker()[1] == IN_MUSIC)
            s.no_axe_violations(f'in the picker in {lang}, {scheme}')
            for width in (1280, 390):
                s.screenshot(f'settings-page-picker-{lang}-{width}-{scheme}.png', width, whole=False)
            s.driver.execute_script("document.getElementById('picker-cancel').focus()")
            s.focused().send_keys(Keys.ESCAPE)
            s.wait('the picker closes', lambda: not s.el('picker').is_displayed())
        s.color_scheme('light')
    s.prefer_languages(ENGLISH)
    s.load()
    s.network()


# Serves the German catalogue without the texts of the Library heading and
# of a save that changes nothing.
WITHOUT_A_TEXT = """
const fetched = window.fetch;
window.fetch = async (...args) => {
  const response = await fetched(...args);
  if (!String(args[0]).endsWith('i18n/de.json')) return response;
  const texts = await response.json();
  delete texts['library.title'];
  delete texts['common.unchanged'];
  return new Response(JSON.stringify(texts));
};
"""


def missing_texts_show_in_english(s):
    """A text that the catalogue lacks shows in English, never as its key,
    and is marked English, so that a screen reader reads it so."""
    def marked(element_id):
        return s.el(element_id).get_dom_attribute('lang')

    script = s.driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {'source': WITHOUT_A_TEXT})
    try:
        s.prefer_languages('de-DE,de')
        s.load()
        s.expect('the missing text in English, marked so; the others in German',
                 [page_language(s), s.text('library-title'), marked('library-title'), s.text('advanced-title'),
                  marked('advanced-title')],
                 ['de', 'Library', 'en', catalogue('de')['advanced.title'], None])
        s.press(s.el('save-name'))
        s.status_says('name-status', 'Nothing has changed.')
        s.expect('a message in English, marked so', marked('name-status'), 'en')
    finally:
        s.driver.execute_cdp_cmd('Page.removeScriptToEvaluateOnNewDocument', {'identifier': script['identifier']})
    s.prefer_languages(ENGLISH)
    s.load()
    s.network()


def remembers_the_chosen_language(s):
    s.prefer_languages('de-DE,de')
    s.load()
    Select(s.el('page-language')).select_by_visible_text('日本語')
    s.wait('the page turns Japanese', lambda: page_language(s) == 'ja' and s.driver.execute_script(
        "return performance.getEntriesByName('tallowcast:shown').length") == 1)
    s.prefer_languages('fr-FR,fr')
    s.load()
    s.expect('the choice outlasts a reload, whatever the browser prefers',
             (page_language(s), Select(s.el('page-language')).first_selected_option.text), ('ja', '日本語'))
    Select(s.el('page-language')).select_by_visible_text('English')
    s.wait('and English when chosen', lambda: page_language(s) == 'en')
    s.driver.execute_script('localStorage.clear()')
    s.prefer_languages(ENGLISH)
    s.load()
    s.network()


def everything_has_a_name_and_a_keyboard_path(s):
    d = s.driver
    controls = [c for c in d.find_elements(By.CSS_SELECTOR, 'button, input, select, a[href]')
                if c.is_displayed()]
    unnamed = [c.get_attribute('outerHTML')[:80] for c in controls if not c.accessible_name.strip()]
    s.expect('every control has an accessible name', unnamed, [])
    unlabelled = [c.get_attribute('id') for c in d.find_elements(By.CSS_SELECTOR, 'input, select')
                  if c.is_displayed() and c.get_attribute('role') != 'switch' and
                  not d.find_elements(By.CSS_SELECTOR, f'label[for="{c.get_attribute("id")}"]')]
    s.expect('every field has a visible label', unlabelled, [])
    d.execute_script('document.activeElement.blur(); window.scrollTo(0, 0)')
    wanted = {c.id for c in controls}
    reached = set()
    d.find_element(By.TAG_NAME, 'body').send_keys(Keys.TAB)
    for _ in range(len(controls) + 5):
        active = d.switch_to.active_element
        if active.id in wanted:
            reached.add(active.id)
            if active.value_of_css_property('outline-style') == 'none':
                raise AssertionError(f'no visible focus on {active.get_attribute("outerHTML")[:80]}')
        active.send_keys(Keys.TAB)
    missed = [c.get_attribute('outerHTML')[:60] for c in controls if c.id not in reached]
    s.expect('the Tab key reaches every control, each with a visible focus ring', missed, [])


def renames_the_server(s):
    field = s.retype('server-name', SERVER_NAME)
    field.send_keys(Keys.ENTER)
    s.status_says('name-status', 'The server name is saved.')
    s.expect('KVX.conf holds the new name', kvx_value('server_name'), SERVER_NAME)
    s.expect('the field shows it', s.el('server-name').get_attribute('value'), SERVER_NAME)
    s.wait('the bar on top says the name waits for a restart', lambda: s.el('waiting').is_displayed())
    s.expect('its words', s.text('waiting-text'),
             'The media server uses these changes after a restart: server name.')
    s.retype('server-name', SERVER_NAME + '!')
    s.expect('the saved status goes once the field is edited again', s.text('name-status'), '')
    s.retype('server-name', SERVER_NAME)
    s.network()


def sets(s):
    """The set requests the page sent since the last look."""
    return [r for r in s.network() if 'act=set' in s.requests[r].get('postData', '')]


def adds_changes_and_deletes_a_folder(s):
    shares_before = disk('SHARE.conf')
    s.expected_failures = {('checkname', 5008), ('checkpath', 5008), ('browse', 5404)}
    s.retype('folder-name', 'Jazz')
    s.wait('a taken name is shown while typing',
           lambda: s.text('folder-name-check') == 'A shared folder has this name already.')
    s.expect('the field is marked', s.el('folder-name').get_attribute('aria-invalid'), 'true')
    s.retype('folder-path', '/Music/Jazz/').send_keys(Keys.TAB)
    s.wait('a taken path once the field is left, however it is written',
           lambda: s.text('folder-path-check') == 'This path is shared already.')
    s.press(s.el('folder-submit'))
    s.status_says('folders-status', 'Nothing was saved: correct the marked field first.')
    s.expect('focus on the first marked field', s.focused().get_attribute('id'), 'folder-name')
    s.retype('folder-name', 'Action')
    s.retype('folder-path', 'Movies//Action/').send_keys(Keys.TAB)
    s.wait('a folder the NAS lacks is an error of the path field, with the shares named',
           lambda: s.text('folder-path-check') == f'The NAS has no folder {isolated("/Movies/Action")}. '
           "A path starts with one of the NAS's shared folders: "
           f'{isolated("/Music")}, {isolated("/Photo")}, or {isolated("/Video")}.')
    s.expect('the field is marked', s.el('folder-path').get_attribute('aria-invalid'), 'true')
    s.press(s.el('folder-submit'))
    s.status_says('folders-status', 'Nothing was saved: correct the marked field first.')
    s.expect('focus on the path', s.focused().get_attribute('id'), 'folder-path')
    s.no_axe_violations('with a marked field')
    s.expect('nothing sent', sets(s), [])
    s.expect('nothing written', disk('SHARE.conf'), shares_before)
    s.expected_failures = set()

    name, path = NEW_FOLDER
    s.retype('folder-name', '')
    s.retype('folder-path', '')
    s.press(s.el('folder-browse'))
    s.wait('Browse opens the picker', s.el('picker').is_displayed)
    s.picker_shows(['Shared folders of the NAS'], SHARES)
    s.expect('focus on the first share', s.focused().text, 'Music')
    s.no_axe_violations('with the picker open')
    s.focused().send_keys(Keys.ENTER)
    s.picker_shows(['Shared folders of the NAS', 'Music'], IN_MUSIC)
    s.expect('focus on its first folder', s.focused().text, 'Hörspiele')
    for _ in IN_MUSIC[1:]:
        s.focused().send_keys(Keys.ARROW_DOWN)
    s.expect('the arrow keys move down the list', s.focused().text, 'Rock & Roll')
    s.focused().send_keys(Keys.ENTER)
    s.picker_shows(['Shared folders of the NAS', 'Music', 'Rock & Roll'], ['Live', 'Studio'])
    s.no_axe_violations('inside a folder')
    s.focused().send_keys(Keys.SHIFT, Keys.TAB)
    s.expect('the trail ends where the picker is', (s.focused().text, s.focused().get_attribute('aria-current')),
             ('Rock & Roll', 'location'))
    s.focused().send_keys(Keys.SHIFT, Keys.TAB)
    s.focused().send_keys(Keys.ENTER)
    s.picker_shows(['Shared folders of the NAS', 'Music'], IN_MUSIC)
    s.expect('back up, focus on the folder come from', s.focused().text, 'Rock & Roll')
    s.focused().send_keys(Keys.ENTER)
    s.picker_shows(['Shared folders of the NAS', 'Music', 'Rock & Roll'], ['Live', 'Studio'])
    s.focused().send_keys(Keys.ENTER)
    s.picker_shows(['Shared folders of the NAS', 'Music', 'Rock & Roll', 'Live'], [])
    s.expect('a folder without subfolders says so', s.text('picker-note'), 'This folder has no subfolders.')
    s.expect('and focus on the way to choose it', s.focused().text, 'Use this folder')
    s.no_axe_violations('in a folder without subfolders')
    s.focused().send_keys(Keys.ENTER)
    s.wait('the picker closes', lambda: not s.el('picker').is_displayed())
    # The dialog's close event, on which the page takes the path, comes a
    # moment after the dialog has gone.
    s.wait('the path chosen, the name from it, focus on the path', lambda:
           [s.el('folder-path').get_attribute('value'), s.el('folder-name').get_attribute('value'),
            s.focused().get_attribute('id')] == [path, 'Live', 'folder-path'])
    s.wait('the path is checked', lambda: s.text('folder-path-check') == 'No other shared folder uses this path.')
    s.press(s.el('folder-browse'))
    s.picker_shows(['Shared folders of the NAS', 'Music', 'Rock & Roll', 'Live'], [])
    s.focused().send_keys(Keys.ESCAPE)
    s.wait('Escape closes the picker', lambda: not s.el('picker').is_displayed())
    s.expect('focus back on Browse, the path kept', (s.focused().get_attribute('id'),
             s.el('folder-path').get_attribute('value')), ('folder-browse', path))
    s.retype('folder-name', name)
    s.wait('a free name', lambda: s.text('folder-name-check') == 'This name is free.')
    s.press(s.el('folder-submit'))
    s.status_says('folders-status', f'Saved “{isolated(name)}” at {isolated(path)}.')
    s.expect('SHARE.conf gains the name', disk('SHARE.conf'), shares_before + name + '\n')
    s.expect('KVX.conf gains the path', kvx_value('folders').endswith(
        '/volume1/Music/Live 3,/volume1/Music/Rock & Roll/Live,'), True)
    s.expect('the list shows the last page with it', s.items('folder-list'), ['Live 3', name])
    s.expect('a rescan is offered', s.el('folders-rescan').is_displayed(), True)
    s.no_axe_violations('after adding a folder')

    s.press(s.button('folder-list', 'Change Live 3'))
    s.focused().send_keys(Keys.ESCAPE)
    s.expect('Escape cancels the change', s.text('folder-form-title'), 'Add a folder')
    s.expect('focus back on the row', plain(s.focused().accessible_name), 'Change Live 3')

    s.press(s.button('folder-list', f'Change {name}'))
    s.expect('the form changes the folder', s.text('folder-form-title'), f'Change the folder “{isolated(name)}”')
    s.expect('focus in the name field', s.driver.switch_to.active_element.get_attribute('id'), 'folder-name')
    s.press(s.el('folder-browse'))
    s.picker_shows(['Shared folders of the NAS', 'Music', 'Rock & Roll', 'Live'], [])
    s.focused().send_keys(Keys.ESCAPE)
    s.wait('the picker starts at the folder changed', lambda: not s.el('picker').is_displayed())
    new_name, new_path = RENAMED_FOLDER
    s.retype('folder-name', new_name)
    s.retype('folder-path', new_path).send_keys(Keys.ENTER)
    s.status_says('folders-status', f'Saved “{isolated(new_name)}” at {isolated(new_path)}.')
    s.expect('focus on the changed row', plain(s.focused().accessible_name), f'Change {new_name}')
    s.expect('SHARE.conf holds the new name', disk('SHARE.conf'), shares_before + new_name + '\n')
    s.expect('KVX.conf holds the new path', kvx_value('folders').endswith(
        '/volume1/Music/Live 3,/volume1/Music/H\\u00F6rspiele,'), True)

    s.press(s.button('folder-list', f'Delete {new_name}'))
    s.expect('deleting is confirmed with the danger style',
             s.el('confirm-yes').get_attribute('class'), 'destructive')
    s.confirm('Delete folder')
    s.status_says('folders-status', f'Deleted “{isolated(new_name)}”.')
    s.expect('SHARE.conf as before', disk('SHARE.conf'), shares_before)
    s.expect('KVX.conf without the path', kvx_value('folders').endswith('/volume1/Music/Live 3,'), True)
    s.network()


def refused_delete_shows_what_the_nas_holds(s):
    """Another window left one folder; this one still lists several. Its
    delete of a folder that is no longer there is refused for the revision
    it showed, and the page says that the folder is gone and shows the list
    as it is, whose last folder cannot be deleted."""
    conf, shares = disk('KVX.conf'), disk('SHARE.conf')
    with open(os.path.join(KVX, 'SHARE.conf'), 'w', encoding='utf-8') as f:
        f.write('Music\n')
    with open(os.path.join(KVX, 'KVX.conf'), 'w', encoding='utf-8') as f:
        f.write(re.sub(r'^folders = .*$', 'folders = /volume1/Music,', conf, flags=re.M))
    s.expected_failures = {('set', 5412)}
    s.press(s.button('folder-list', 'Delete Live 3'))
    s.confirm('Delete folder')
    s.status_says('folders-status', f'The folder “{isolated("Live 3")}” is no longer in the list: '
                  'another window renamed or deleted it.')
    s.wait('the list shows the one folder left', lambda: s.items('folder-list') == ['Music'])
    delete = s.button('folder-list', 'Delete Music')
    s.expect('its Delete is unavailable', delete.get_attribute('aria-disabled'), 'true')
    s.expect('with the reason beside it', (s.el('folder-last-one').is_displayed(),
             delete.get_attribute('aria-describedby'), s.text('folder-last-one')),
             (True, 'folder-last-one', 'At least one shared folder must remain, so the last one cannot be deleted.'))
    s.press(delete)
    s.expect('pressing it asks nothing', s.el('confirm').is_displayed(), False)
    s.network()
    s.expected_failures = set()
    with open(os.path.join(KVX, 'KVX.conf'), 'w', encoding='utf-8') as f:
        f.write(conf)
    with open(os.path.join(KVX, 'SHARE.conf'), 'w', encoding='utf-8') as f:
        f.write(shares)


def busy_files_keep_what_was_typed(s):
    """While another process holds the settings lock, a save fails: the
    field keeps what was typed, says it is not saved and offers to try
    again, which saves it once the lock is free."""
    lock = os.path.join(ROOT, 'var/lock/nas/usr_local_Parcelyard_tallowcast_kvx_KVX.conf.lock')
    with open(lock) as held:
        fcntl.flock(held, fcntl.LOCK_EX)
        # The page's look for a scan now and then may meet the lock too.
        s.expected_failures = {('set', 5006), ('get', 5006), ('checkscanning', 5006)}
        s.retype('server-name', 'Typed while busy').send_keys(Keys.ENTER)
        s.status_says('name-status', NOT_WRITTEN)
        s.expect('the field keeps what was typed', s.el('server-name').get_attribute('value'), 'Typed while busy')
        s.expect('marked as not saved, with a way to try again', s.not_saved('name-form')[0], KEPT)
        s.expect('leaving now asks first', leaving_warns(s), True)
        s.expect('the volume is writable, so no read-only warning', s.el('read-only').is_displayed(), False)
        s.expect('KVX.conf keeps the name', kvx_value('server_name'), SERVER_NAME)
    s.press(s.not_saved('name-form')[1])
    s.status_says('name-status', 'The server name is saved.')
    s.expect('KVX.conf holds what was typed', kvx_value('server_name'), 'Typed while busy')
    s.expect('the note is gone', s.not_saved('name-form'), None)
    s.expect('focus on Save name', s.focused().get_attribute('id'), 'save-name')
    s.retype('server-name', SERVER_NAME).send_keys(Keys.ENTER)
    s.status_says('name-status', 'The server name is saved.')
    s.network()
    s.expected_failures = set()


def changes_shown(s):
    """Recent changes as the page words them, newest first."""
    return s.driver.execute_script(
        "return [...document.querySelectorAll('#change-list .item-detail')].map((d) => d.textContent)")


def change_buttons(s, row):
    """The buttons of Recent changes' row `row` (0 the newest) that show."""
    item = s.el('change-list').find_elements(By.TAG_NAME, 'li')[row]
    return [b for b in item.find_elements(By.TAG_NAME, 'button') if b.is_displayed()]


def asked(s):
    """The open question's title and text, without the isolates."""
    return [plain(s.el(i).get_attribute('textContent')) for i in ('confirm-title', 'confirm-text')]


def filled(lang, key, **params):
    """A text of `lang`'s catalogue (plural: its other form) as the page fills it."""
    text = catalogue(lang)[key]
    text = text['other'] if isinstance(text, dict) else text
    return re.sub(r'\{(\w+)\}', lambda m: params[m.group(1)], text)


# A time to the second as Recent changes shows it in English on the sample
# NAS (MM/DD/YYYY, the 12-hour clock).
TO_THE_SECOND = re.compile(r'\d\d/\d\d/\d{4} \d{1,2}:\d\d:\d\d\s[AP]M')


def undoes_and_goes_back(s):
    """A deleted folder comes back at its place with Undo beside the message
    of its delete; Recent changes words each change from its two
    configurations and names the change an undo took back; Go back to these
    settings returns to the settings as a change left them once the owner
    has agreed to what goes back and to each later change taken with it,
    asking again when another window changed them meanwhile. The files are
    byte for byte as they were each time. The rows read in English, German
    and Japanese."""
    before = disk('KVX.conf'), disk('SHARE.conf')
    s.load()
    s.press(s.button('folder-list', 'Delete Jazz'))
    s.confirm('Delete folder')
    s.status_says('folders-status', f'Deleted “{isolated("Jazz")}”.')
    deleted = disk('KVX.conf'), disk('SHARE.conf')
    s.expect('SHARE.conf without it', 'Jazz\n' in deleted[1], False)
    s.press(s.button('folders', 'Undo'))
    s.status_says('folders-status', 'The change is undone.')
    s.expect('the files as before the delete', (disk('KVX.conf'), disk('SHARE.conf')), before)
    s.wait('the folder back in the list with its path', lambda: 'Jazz /Music/Jazz' in s.driver.execute_script(
        "return [...document.querySelectorAll('#folder-list li')].map((li) => "
        "`${li.querySelector('.item-title').textContent} ${li.querySelector('.item-detail').textContent}`)"))
    s.expect('focus on the section of the folders', s.focused().get_attribute('id'), 'folders-title')

    s.retype('server-name', 'Attic').send_keys(Keys.ENTER)
    s.status_says('name-status', 'The server name is saved.')
    renamed = f'Server name changed from “{SERVER_NAME}” to “Attic”.'
    s.wait('the rename is the newest change', lambda: plain(changes_shown(s)[0]) == renamed)
    times = s.items('change-list')
    s.expect('times to the second', [time for time in times[:3] if not TO_THE_SECOND.fullmatch(time)], [])
    undone = f'Undo of the change of {times[2]}. Folder “Jazz” added at /Music/Jazz.'
    s.wait('each change in words, the undo naming the change it took back',
           lambda: [plain(words) for words in changes_shown(s)[:3]] ==
           [renamed, undone.replace('. F', '.\nF'), 'Folder “Jazz” removed.'])
    s.expect('Undo on each, Go back to these settings on all but the newest',
             [[b.text for b in change_buttons(s, row)] for row in range(3)],
             [['Undo'], ['Undo', 'Go back to these settings'], ['Undo', 'Go back to these settings']])
    s.expect('each named by its words and time', [plain(b.accessible_name) for b in change_buttons(s, 0)],
             [f'Undo {renamed} {times[0]}'])
    # Back to the settings as the delete left them: the name goes back, the
    # folder goes, and so do the undo and the rename.
    s.press(change_buttons(s, 2)[1])
    s.wait('the question says what goes back and each later change that goes', lambda: asked(s) == [
        f'Go back to the settings as they were after the change of {times[2]}?',
        f'• The server name goes back to “{SERVER_NAME}”.\n• Folder “Jazz”, added later, is removed.\n\n'
        f'These later changes are taken back too:\n• {times[0]}: {renamed}\n• {times[1]}: {undone}'])
    s.looks_right('with going back to confirm', 'go-back-en', whole=False)
    # The screenshots took focus from the dialog.
    s.press(s.button('confirm', 'Go back'))
    s.status_says('history-status', 'The earlier settings are back.')
    s.expect('the files as the delete left them', (disk('KVX.conf'), disk('SHARE.conf')), deleted)
    s.wait('every section shows them', lambda: s.el('server-name').get_attribute('value') == SERVER_NAME
           and 'Jazz' not in s.items('folder-list'))
    s.expect('the bar says the name waits for a restart', 'server name' in s.text('waiting-text'), True)
    times = s.items('change-list')
    s.wait('the row says where it went back to', lambda: plain(changes_shown(s)[0]) ==
           f'Back to the settings from before the change of {times[2]}.\n'
           f'Server name changed from “Attic” to “{SERVER_NAME}”.\nFolder “Jazz” removed.')

    # Another window renames the server meanwhile: going back asks again,
    # with that change among those it takes back.
    went_back = plain(changes_shown(s)[0]).replace('\n', ' ')
    s.expected_failures = {('restore', 5412)}
    s.press(change_buttons(s, 1)[1])
    s.wait('going back asks first', s.el('confirm').is_displayed)
    request = urllib.request.Request(BASE + PROGRAM, data=b'act=set&name=Elsewhere', method='POST',
                                     headers={'Cookie': f'NAS_SID={s.driver.get_cookie("NAS_SID")["value"]}'})
    with urllib.request.urlopen(request, timeout=30) as answer:
        s.expect('another window renamed the server', json.load(answer)['success'], True)
    # The second question follows the answer to the first at once: the
    # dialog need not be seen closed between them.
    s.press(s.button('confirm', 'Go back'))
    theirs = f'Server name changed from “{SERVER_NAME}” to “Elsewhere”.'
    s.wait('asked again, with what going back changes now', lambda: asked(s) == [
        'Changed in another window – go back anyway?',
        '• The server name goes back to “Attic”.\n• Folder “Jazz” comes back at /Music/Jazz.\n\n'
        f'These later changes are taken back too:\n• {s.items("change-list")[0]}: {theirs}\n'
        f'• {times[0]}: {went_back}'])
    s.confirm('Go back anyway')
    s.status_says('history-status', 'The earlier settings are back.')
    s.expect('the folders as after the rename', disk('SHARE.conf'), before[1])
    s.expect('the name of then', kvx_value('server_name'), 'Attic')
    s.network()
    s.expected_failures = set()
    s.retype('server-name', SERVER_NAME).send_keys(Keys.ENTER)
    s.status_says('name-status', 'The server name is saved.')
    s.expect('the files as at the start', (disk('KVX.conf'), disk('SHARE.conf')), before)
    for lang, accept in (('en', ENGLISH), ('de', 'de-DE,de'), ('ja', 'ja-JP,ja')):
        s.prefer_languages(accept)
        s.load()
        s.wait(f'the changes in words, {lang}', lambda: '…' not in ''.join(changes_shown(s)))
        times = s.items('change-list')
        s.expect(f'the rename and the going back in words, {lang}', [plain(words) for words in changes_shown(s)[:2]], [
            filled(lang, 'history.name', **{'from': 'Attic', 'to': SERVER_NAME}),
            '\n'.join([filled(lang, 'history.restoreOf', time=times[3]),
                       filled(lang, 'history.name', **{'from': 'Elsewhere', 'to': 'Attic'}),
                       filled(lang, 'history.folderAdded', name='Jazz', path='/Music/Jazz')])])
        for scheme in ('light', 'dark'):
            s.color_scheme(scheme)
            s.no_axe_violations(f'with Recent changes, {lang}, {scheme}')
            s.phone()
            s.no_axe_violations(f'with Recent changes on a phone, {lang}, {scheme}')
            s.desktop()
            for width in (1280, 390):
                s.screenshot(f'settings-page-history-{lang}-{width}-{scheme}.png', width, element_id='history')
        s.color_scheme('light')
    s.prefer_languages(ENGLISH)
    s.load()
    s.network()


def unwritable_folder(mode=0o555):
    """Makes the settings folder unwritable for the program (it runs as
    another user than root), and returns the mode to put back."""
    before = os.stat(KVX).st_mode & 0o7777
    os.chmod(KVX, (before & 0o1000) | mode)
    return before


def an_unwritable_folder_keeps_every_change(s):
    """With the settings folder not writable, every save fails and says why;
    the name typed, the device switched and the interface chosen stay, each
    marked as not saved, and Try again saves each once it is writable."""
    s.expected_failures = {('set', 5006)}
    keys = ('server_name', 'ip_filter', 'network_interface', 'auto_select_interface')
    on_disk = [kvx_value(key) for key in keys]
    before = unwritable_folder()
    try:
        s.retype('server-name', 'Kept name').send_keys(Keys.ENTER)
        s.status_says('name-status', NOT_WRITTEN)
        s.press(s.el('device-1'))
        s.press(s.el('save-devices'))
        s.status_says('renderers-status', NOT_WRITTEN)
        Select(s.el('interface')).select_by_value('LAN2')
        s.press(s.el('save-advanced'))
        s.status_says('advanced-status', NOT_WRITTEN)
        s.expect('each change stays as made', [s.el('server-name').get_attribute('value'),
                 s.el('device-1').is_selected(), s.text('devices-pending'),
                 Select(s.el('interface')).first_selected_option.get_attribute('value')],
                 ['Kept name', False, '1 change not saved yet.', 'LAN2'])
        s.expect('each marked as not saved, with Try again',
                 [(s.not_saved(scope)[0], s.not_saved(scope)[1].is_displayed())
                  for scope in ('name-form', 'renderers', 'advanced')], [(KEPT, True)] * 3)
        s.expect('a read-only folder is no read-only volume', s.el('read-only').is_displayed(), False)
        s.no_axe_violations('with failed saves')
        s.expect('nothing written', [kvx_value(key) for key in keys], on_disk)
    finally:
        os.chmod(KVX, before)
    for scope, status, saved in (('name-form', 'name-status', 'The server name is saved.'),
                                 ('renderers', 'renderers-status', 'Saved which devices are allowed.'),
                                 ('advanced', 'advanced-status', 'The advanced settings are saved.')):
        s.press(s.not_saved(scope)[1])
        s.status_says(status, saved)
    s.expect('all three on disk', [kvx_value('server_name'), kvx_value('ip_filter'), kvx_value('network_interface'),
                                   kvx_value('auto_select_interface')], ['Kept name', '192.168.1.31,', 'eth1', 'false'])
    s.expect('nothing left unsaved', leaving_warns(s), False)
    s.retype('server-name', SERVER_NAME).send_keys(Keys.ENTER)
    s.status_says('name-status', 'The server name is saved.')
    s.press(s.el('device-1'))
    s.press(s.el('save-devices'))
    s.wait('saved', lambda: s.text('devices-pending') == '')
    s.expect('the devices as they were', kvx_value('ip_filter'), '')
    s.network()
    s.expected_failures = set()


def saves_only_what_changed(s):
    """Another window changed the TVs' language after this page read it;
    saving only the interface, or only the renderer setting, here keeps
    the other window's language."""
    posted = lambda: [urllib.parse.parse_qs(s.requests[r]['postData']) for r in sets(s)]
    conf = disk('KVX.conf')
    with open(os.path.join(KVX, 'KVX.conf'), 'w', encoding='utf-8') as f:
        f.write(re.sub(r'^language = .*$', 'language = fr', conf, flags=re.M))
    Select(s.el('interface')).select_by_value('LAN1')
    s.expected_failures = {('set', 5412)}
    s.press(s.el('save-advanced'))
    s.status_says('advanced-status', 'The advanced settings are saved.')
    s.expect('only the interface sent, refused for the revision it showed, then sent again silently',
             posted(), [{'act': ['set'], 'interface': ['LAN1']}] * 2)
    s.expected_failures = set()
    s.expect('the other window\'s language stays', [kvx_value('language'), kvx_value('network_interface')],
             ['fr', 'eth0'])
    s.expect('and is shown now', Select(s.el('language')).first_selected_option.text, 'Français')
    s.press(s.el('force-default'))
    s.press(s.el('save-advanced'))
    s.status_says('advanced-status', 'The advanced settings are saved.')
    s.expect('only the renderer setting sent, with an empty change of the devices',
             posted(), [{'act': ['set'], 'renderer_force_default': ['false'], 'blacklist': ['[]']}])
    s.expect('on disk', [kvx_value('renderer_force_default'), kvx_value('language'), kvx_value('ip_filter')],
             ['false', 'fr', ''])
    s.press(s.el('save-advanced'))
    s.status_says('advanced-status', 'Nothing has changed.')
    s.expect('nothing sent', sets(s), [])
    # The other sections showed the language's revision too.
    s.load()
    s.network()


def the_language_switch_asks_first(s):
    """With a name typed and not saved, switching the page's language asks
    first: no keeps the page and the name, yes opens it in the language."""
    s.retype('server-name', 'Not saved yet')
    Select(s.el('page-language')).select_by_visible_text('Deutsch')
    dialog = s.el('confirm')
    s.wait('the switch asks first', dialog.is_displayed)
    s.expect('naming what would be lost', s.text('confirm-text'),
             'The page opens again in the chosen language, and what is not saved yet is lost: server name.')
    s.no_axe_violations('with the language question open')
    s.focused().send_keys(Keys.ESCAPE)
    s.wait('no keeps the page', lambda: not dialog.is_displayed())
    s.wait('in English, with the name typed and focus on the menu', lambda:
           [page_language(s), Select(s.el('page-language')).first_selected_option.text,
            s.el('server-name').get_attribute('value'), s.focused().get_attribute('id')] ==
           ['en', 'English', 'Not saved yet', 'page-language'])
    Select(s.el('page-language')).select_by_visible_text('Deutsch')
    s.wait('asked again', dialog.is_displayed)
    s.expect('the yes in the danger style', s.el('confirm-yes').get_attribute('class'), 'destructive')
    s.press(s.button('confirm', 'Discard and switch'))
    s.wait('yes opens the page in German', lambda: page_language(s) == 'de' and s.driver.execute_script(
        "return performance.getEntriesByName('tallowcast:shown').length") == 1)
    s.expect('with the name the NAS holds', s.el('server-name').get_attribute('value'), SERVER_NAME)
    s.driver.execute_script('localStorage.clear()')
    s.load()
    s.network()


def a_hung_web_server_is_given_up(s):
    """While the web server hangs, a save gives up after its time with a
    message and keeps the name typed; once the server is back, Try again
    saves it."""
    pid = int(os.environ['WEB_SERVER_PID'])
    os.kill(pid, signal.SIGSTOP)
    try:
        s.retype('server-name', 'Typed while hung').send_keys(Keys.ENTER)
        s.status_says('name-status', 'Saving…')
        started = time.monotonic()
        s.wait('the page gives up', lambda: s.text('name-status') == 'The NAS does not answer – try again.',
               seconds=GIVE_UP_SECONDS + 10)
        s.expect(f'not before {GIVE_UP_SECONDS} s', time.monotonic() - started > GIVE_UP_SECONDS - 2, True)
        s.expect('the name stays, not saved', [s.el('server-name').get_attribute('value'),
                                               s.not_saved('name-form')[0]], ['Typed while hung', KEPT])
    finally:
        os.kill(pid, signal.SIGCONT)
    # The request given up may still reach the program once the server
    # goes on: Try again then finds the name it sends saved already, and
    # sends it again with the revision it reads.
    s.expected_failures = {('set', 5412)}
    s.press(s.not_saved('name-form')[1])
    s.status_says('name-status', 'The server name is saved.')
    s.expect('on disk', kvx_value('server_name'), 'Typed while hung')
    s.retype('server-name', SERVER_NAME).send_keys(Keys.ENTER)
    s.status_says('name-status', 'The server name is saved.')
    s.network(given_up=True)
    s.expected_failures = set()


# Where the control that has focus lies against what stays on top of the
# page and the window: [id or words, top, bottom, what stays on top ends,
# window ends]; null for none.
FOCUS_PLACE = """
const control = document.activeElement;
if (control === document.body) return null;
const box = control.getBoundingClientRect();
const staying = [...document.querySelectorAll('.banners, #waiting')]
  .filter((bar) => getComputedStyle(bar).position === 'sticky' && !bar.contains(control))
  .map((bar) => bar.getBoundingClientRect().bottom);
return [control.id || control.textContent.trim() || control.tagName, box.top, box.bottom,
        Math.max(0, ...staying), innerHeight];
"""


def tab_through(s, key):
    """Presses `key` (Tab or Shift+Tab) through the page from its end it
    starts at; the places of the controls reached, each once."""
    places = []
    for _ in range(80):
        s.focused().send_keys(*key)
        place = s.driver.execute_script(FOCUS_PLACE)
        if place is None:
            continue
        if places and place[0] == places[0][0]:
            break
        places.append(place)
    return places


# The lines of the restart bar's first button on a phone, and whether its
# label shows whole (no word cut off or left out).
BAR_LABEL = """
const label = document.getElementById('waiting-more');
const range = document.createRange();
range.selectNodeContents(label);
const lines = new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size;
return [lines, label.scrollWidth <= label.clientWidth && label.scrollHeight <= label.clientHeight];
"""


def phone_and_focus(s):
    """At 390 px the restart bar is a line or two whose first button shows
    the rest, its label whole in every language; the path field has a line
    of its own; and no control that Tab or Shift+Tab reaches lies under the
    bar or below the window."""
    for lang, accept in (('ru', 'ru-RU,ru'), ('fi', 'fi-FI,fi'), ('pl', 'pl-PL,pl'), ('en', ENGLISH)):
        s.prefer_languages(accept)
        s.phone()
        s.load()
        s.wait(f'the bar waits, {lang}', lambda: s.el('waiting').is_displayed())
        lines, whole = s.driver.execute_script(BAR_LABEL)
        s.expect(f'its label whole, on {lines} line(s), {lang}', (lines <= 2, whole), (True, True))
        s.expect(f'its text on demand, {lang}', s.el('waiting-text').is_displayed(), False)
        for scheme in ('light', 'dark'):
            s.color_scheme(scheme)
            s.screenshot(f'settings-page-waiting-{lang}-390-{scheme}.png', 390, whole=False, element_id='waiting')
        s.color_scheme('light')
        s.phone()  # a screenshot ends with the window as it was before s.phone()
    s.press(s.el('waiting-more'))
    s.expect('shown', (s.el('waiting-more').get_attribute('aria-expanded'), s.el('waiting-text').is_displayed()),
             ('true', True))
    s.no_axe_violations('with the bar open on a phone')
    s.press(s.el('waiting-more'))
    s.expect('and hidden again', s.el('waiting-text').is_displayed(), False)
    path, browse = (s.el(i).rect for i in ('folder-path', 'folder-browse'))
    s.expect('the path field on a line of its own', browse['y'] >= path['y'] + path['height'], True)
    s.driver.execute_script('window.scrollTo(0, 0); document.getElementById("page-title").focus()')
    forward = tab_through(s, [Keys.TAB])
    backward = tab_through(s, [Keys.SHIFT, Keys.TAB])
    s.expect(f'Tab and Shift+Tab reach {len(forward)} controls, each in sight',
             [p for p in forward + backward if p[1] < p[3] - 0.5 or p[2] > p[4] + 0.5], [])
    s.expect('both ways alike', sorted(p[0] for p in forward), sorted(p[0] for p in backward))
    s.desktop()
    s.load()
    s.network()


def leaving_warns(s):
    """Whether leaving the page now would ask first (the browser's own
    question, which a synthetic event stands in for)."""
    return s.driver.execute_script(
        "const leaving = new Event('beforeunload', { cancelable: true });"
        'window.dispatchEvent(leaving); return leaving.defaultPrevented;')


# The contrast of each switch's track against the section, and of its knob
# against the track (WCAG's relative luminance).
SWITCH_CONTRAST = """
const luminance = (color) => {
  const [r, g, b] = color.match(/[\\d.]+/g).slice(0, 3).map((v) => {
    const c = Number(v) / 255;
    return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
};
const ratio = (a, b) => {
  const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p);
  return (x + 0.05) / (y + 0.05);
};
const section = getComputedStyle(document.getElementById('renderers')).backgroundColor;
return [...document.querySelectorAll('#device-list [role=switch]')].map((input) => {
  const track = getComputedStyle(input).backgroundColor;
  const knob = getComputedStyle(input, '::after').backgroundColor;
  return [input.checked, Math.min(ratio(track, section), ratio(knob, track))];
});
"""


def switches_read_well(s):
    for scheme in ('light', 'dark'):
        s.color_scheme(scheme)
        s.wait(f'the colours settle, {scheme}', lambda: s.driver.execute_script(
            'return !document.getAnimations().some((a) => a instanceof CSSTransition)'))
        contrast = s.driver.execute_script(SWITCH_CONTRAST)
        s.expect(f'both states shown, {scheme}', sorted({on for on, _ in contrast}), [False, True])
        s.expect(f'every switch at 3:1 at least, {scheme}',
                 [round(ratio, 2) for _, ratio in contrast if ratio < 3], [])
    s.color_scheme('light')
    s.expect('each switch says its state in words', [e.text for e in s.driver.find_elements(
        By.CSS_SELECTOR, '#device-list .switch-text')], ['Allowed', 'Blocked', 'Allowed'])


def blocks_and_allows_devices(s):
    switches_read_well(s)
    s.expect('nothing pending, leaving asks nothing', leaving_warns(s), False)
    s.el('device-0').send_keys(Keys.ENTER)
    s.status_says('devices-pending', '1 change not saved yet.')
    s.expect('Enter turns a switch and sends nothing', (s.el('device-0').is_selected(), sets(s)), (False, []))
    s.expect('its words follow', s.el('device-0').find_element(By.XPATH, '..').text, 'Blocked')
    s.expect('with a switch changed, leaving asks first', leaving_warns(s), True)
    s.press(s.el('device-0'))
    s.press(s.el('device-0'))
    s.status_says('devices-pending', '1 change not saved yet.')
    s.press(s.el('save-devices'))
    s.status_says('renderers-status', 'Saved which devices are allowed.')
    s.expect('the TV is blocked on disk', kvx_value('ip_filter'), '192.168.1.31,192.168.1.20,')
    s.expect('its switch is off', s.el('device-0').is_selected(), False)
    s.expect('focus stays on Save', s.focused().get_attribute('id'), 'save-devices')
    s.expect('saved, leaving asks nothing', leaving_warns(s), False)
    s.network()

    s.press(s.el('device-0'))
    s.press(s.el('device-1'))
    s.status_says('devices-pending', '2 changes not saved yet.')
    s.press(s.el('save-devices'))
    s.status_says('renderers-status', 'Saved which devices are allowed.')
    s.expect('both changes go in one request', len(sets(s)), 1)
    s.expect('the TV allowed and the speaker too', kvx_value('ip_filter'), '')
    s.expect('the bar waits for the name and the devices', s.text('waiting-text'),
             'The media server uses these changes after a restart: server name and blocked devices.')


def changes_language_and_interface(s):
    Select(s.el('language')).select_by_visible_text('日本語')
    Select(s.el('interface')).select_by_value('LAN2')
    s.press(s.el('force-default'))
    s.press(s.el('save-advanced'))
    s.status_says('advanced-status', 'The advanced settings are saved.')
    s.expect('KVX.conf', [kvx_value(k) for k in ('language', 'network_interface',
                                                   'auto_select_interface', 'renderer_force_default')],
             ['ja', 'eth1', 'false', 'true'])
    Select(s.el('interface')).select_by_value('Auto')
    s.press(s.el('save-advanced'))
    s.wait('the automatic choice is saved', lambda: kvx_value('auto_select_interface') == 'true')
    s.wait('and shown', lambda: Select(s.el('interface')).first_selected_option.get_attribute('value') == 'Auto')
    # The form is drawn again once the save is read back.
    s.wait('the language shown', lambda: Select(s.el('language')).first_selected_option.text == '日本語')
    s.expect('the bar waits for all three', s.text('waiting-text'),
             'The media server uses these changes after a restart: '
             'server name, advanced settings, and blocked devices.')
    s.network()


def scan_shown(s):
    """What the page shows of a scan: running or not, and consistently so."""
    busy = s.el('counts').get_attribute('aria-busy') == 'true'
    rescan = s.el('rescan').get_attribute('aria-disabled') == 'true'
    elapsed = s.text('scan-elapsed')
    if busy != rescan or busy != bool(re.fullmatch(r'Scanning for \d+:\d\d', elapsed)):
        return None
    return busy


def scans_the_library(s):
    before = int(time.time())
    last = s.text('last-scan')
    folders_said = s.text('folders-status')
    s.expect('the offer to rescan stands', s.el('folders-rescan').is_displayed(), True)
    s.press(s.el('rescan-now'))
    s.wait('the scan is shown running', lambda: scan_shown(s) is True)
    s.expect('the last scan and its counts stay, marked as such',
             [s.text('last-scan'), s.text('count-music'), s.text('counts-note')],
             [last, '1,284', 'Counts as of the last scan. They update when this scan ends.'])
    s.expect('the offer says the scan started, apart from the save message',
             [s.el('rescan-now').is_displayed(), s.text('folders-rescan-text'), s.text('folders-status')],
             [False, 'A library scan has started: see Library above.', folders_said])
    s.expect('only the counts are busy', [e.get_attribute('id') for e in
             s.driver.find_elements(By.CSS_SELECTOR, '[aria-busy=true]')], ['counts'])
    s.wait('DBINFO holds the scan time', lambda: int(disk('DBINFO').split('\n')[0]) >= before)
    stamp = int(disk('DBINFO').split('\n')[0])
    s.wait('the scan is shown ended', lambda: scan_shown(s) is False, seconds=30)
    s.status_says('scan-status', 'The library scan has finished.')
    s.expect('the new time and counts', [s.text('last-scan').replace('\u202f', ' '), s.text('count-music'),
                                         s.text('counts-note')], [shown_time(stamp), '1,290', ''])
    s.network()


def stop_scanner():
    """Stops the fake scanner that a scan of this test started."""
    with open(os.path.join(ROOT, 'tmp/fake-scanner.pid')) as f:
        pid = int(f.read())
    with open(f'/proc/{pid}/cmdline', 'rb') as f:
        if os.path.join(ROOT, 'usr/local/bin/java').encode() not in f.read():
            raise AssertionError(f'process {pid} is no scanner of this test')
    os.kill(pid, signal.SIGTERM)


def notices_a_scan_started_elsewhere(s, sid):
    """A scan started from another window shows while the page is open."""
    seconds = os.path.join(ROOT, 'etc/fake-scan-seconds')
    with open(seconds) as f:
        usual = f.read()
    with open(seconds, 'w') as f:
        f.write('120\n')
    request = urllib.request.Request(BASE + PROGRAM, data=b'act=scan', method='POST',
                                     headers={'Cookie': f'NAS_SID={sid}'})
    with urllib.request.urlopen(request, timeout=30) as answer:
        s.expect('a scan started elsewhere', json.load(answer)['success'], True)
    s.wait('the page notices it', lambda: scan_shown(s) is True, seconds=30)
    with open(seconds, 'w') as f:
        f.write(usual)
    stamp = int(disk('DBINFO').split('\n')[0])
    stop_scanner()
    s.wait('and its end', lambda: scan_shown(s) is False, seconds=15)
    s.expect('a scan stopped before it wrote its results says so',
             [s.text('last-scan').replace('\u202f', ' '), s.text('count-music'), s.text('counts-note')],
             [shown_time(stamp), 'not counted yet',
              'The last scan ended without writing its results, so the counts are not known.'])
    s.network()


def clears_the_device_list(s):
    """Blocks two devices, clears the list of devices met: both stay listed
    as blocked addresses, and each can be unblocked."""
    s.press(s.el('device-0'))
    s.press(s.el('device-2'))
    s.press(s.el('save-devices'))
    s.status_says('renderers-status', 'Saved which devices are allowed.')
    s.expect('both blocked on disk', kvx_value('ip_filter'), '192.168.1.20,192.168.1.47,')
    s.press(s.el('clear-devices'))
    s.confirm('Clear list')
    s.status_says('renderers-status', 'The list of devices is cleared.')
    s.expect('IPFILETER is empty', os.path.getsize(os.path.join(ROOT, 'tmp/IPFILETER')), 0)
    unseen = 'Blocked – not seen since the list was cleared'
    s.expect('the blocked addresses stay listed', [e.text.split('\n') for e in s.driver.find_elements(
        By.CSS_SELECTOR, '#device-list li')], [['192.168.1.20', unseen, 'Blocked'], ['192.168.1.47', unseen, 'Blocked']])
    s.expect('each with its switch', [s.el(f'device-{i}').accessible_name for i in range(2)],
             [f'Allow {isolated("192.168.1.20")}', f'Allow {isolated("192.168.1.47")}'])
    s.no_axe_violations('with blocked addresses listed')
    s.press(s.el('device-0'))
    s.press(s.el('save-devices'))
    s.status_says('renderers-status', 'Saved which devices are allowed.')
    s.expect('unblocked on disk', kvx_value('ip_filter'), '192.168.1.47,')
    s.expect('and gone from the list', s.items('device-list'), ['192.168.1.47'])
    s.press(s.el('device-0'))
    s.press(s.el('save-devices'))
    s.status_says('renderers-status', 'Saved which devices are allowed.')
    s.expect('the blacklist is empty', kvx_value('ip_filter'), '')
    s.expect('no devices listed', s.text('device-list'), 'No devices have found the media server yet.')
    s.no_axe_violations('with every device unblocked')
    s.network()


def language_name(code):
    """The name by which the page shows the language of KVX.conf's `code`."""
    with open(os.path.join(WEB, 'languages.json'), encoding='utf-8') as f:
        return next(row['name'] for row in json.load(f) if row['kvx'] == code)


def two_windows(s):
    """Tab B was opened before tab A saved. B's save of another setting is
    refused for the revision it showed, sent again at once and keeps A's
    change; A's undo of its change keeps B's. B's save of the name that A
    changed shows both values: keeping A's leaves it, saving B's writes it,
    and a choice left open keeps B's unsaved. A's undo of a rename that B
    changed again offers going back over B's."""
    tab_a = s.driver.current_window_handle
    language, interface = kvx_value('language'), kvx_value('network_interface')
    s.load()
    s.driver.switch_to.new_window('tab')
    tab_b = s.driver.current_window_handle
    s.load()

    def in_tab(tab):
        s.driver.switch_to.window(tab)

    # A, showing the configuration as it is, saves a name.
    def save_name_in_a(name):
        in_tab(tab_a)
        s.load()
        s.retype('server-name', name).send_keys(Keys.ENTER)
        s.status_says('name-status', 'The server name is saved.')
        in_tab(tab_b)

    try:
        in_tab(tab_a)
        Select(s.el('language')).select_by_visible_text('Italiano')
        s.press(s.el('save-advanced'))
        s.status_says('advanced-status', 'The advanced settings are saved.')
        in_tab(tab_b)
        s.expected_failures = {('set', 5412)}
        Select(s.el('interface')).select_by_value('LAN2')
        s.press(s.el('save-advanced'))
        s.status_says('advanced-status', 'The advanced settings are saved.')
        s.expect('B saved another setting, without a question', s.el('confirm').is_displayed(), False)
        s.expect('A\'s language stays beside B\'s interface', [kvx_value('language'), kvx_value('network_interface')],
                 ['it', 'eth1'])
        s.expect('B shows A\'s language now', Select(s.el('language')).first_selected_option.text, 'Italiano')
        # A undoes its language from its own list, which does not show B's
        # change: B's interface stays, and KVX.conf is byte for byte as had
        # A never changed the language.
        kept = re.sub(r'^language = .*$', f'language = {language}', disk('KVX.conf'), flags=re.M)
        in_tab(tab_a)
        s.wait('A lists its own change newest', lambda: plain(changes_shown(s)[0]) ==
               f'TV menu language changed from {language_name(language)} to Italiano.')
        s.press(change_buttons(s, 0)[0])
        s.wait('A asks to undo it, saying what goes back', lambda: s.el('confirm').is_displayed() and
               asked(s)[1] == f'The TV menu language goes back to {language_name(language)}.')
        s.confirm('Undo change')
        s.status_says('history-status', 'The change is undone.')
        s.expect('A\'s language gone, B\'s interface kept', disk('KVX.conf'), kept)
        in_tab(tab_b)

        # A changes the language again; B, still showing Italiano, changes
        # it too and the interface: keeping A's language saves B's interface.
        in_tab(tab_a)
        s.load()
        Select(s.el('language')).select_by_visible_text('Nederlands')
        s.press(s.el('save-advanced'))
        s.status_says('advanced-status', 'The advanced settings are saved.')
        in_tab(tab_b)
        Select(s.el('language')).select_by_visible_text('Español')
        Select(s.el('interface')).select_by_value('LAN1')
        s.press(s.el('save-advanced'))
        s.wait('B asks whose language stays', s.el('confirm').is_displayed)
        s.press(s.button('confirm', 'Keep theirs'))
        s.status_says('advanced-status', 'Kept the value from the other window: Language of the menus on the TVs. '
                      'Your other changes are saved.')
        s.expect('A\'s language beside B\'s interface', [kvx_value('language'), kvx_value('network_interface')],
                 ['nl', 'eth0'])

        save_name_in_a('Name from A')
        s.retype('server-name', 'Name from B').send_keys(Keys.ENTER)
        s.wait('B asks whose name stays', s.el('confirm').is_displayed)
        s.expect('with both names', [s.text('confirm-title'), plain(s.text('confirm-text'))],
                 ['Changed in another window',
                  'Server name: changed in another window to “Name from A”; yours: “Name from B”.'])
        s.expect('its answers', [plain(b.accessible_name) for b in s.el('confirm').find_elements(By.TAG_NAME, 'button')],
                 ['Keep theirs', 'Save mine'])
        s.looks_right('with the choice open', 'conflict-en', whole=False)
        s.press(s.button('confirm', 'Keep theirs'))
        s.status_says('name-status', 'Kept the value from the other window: Server name.')
        s.expect('A\'s name stays, and B shows it', [kvx_value('server_name'), s.el('server-name').get_attribute('value')],
                 ['Name from A', 'Name from A'])

        save_name_in_a('Name from A, again')
        s.retype('server-name', 'Name from B').send_keys(Keys.ENTER)
        s.wait('B asks again', s.el('confirm').is_displayed)
        s.press(s.button('confirm', 'Save mine'))
        s.status_says('name-status', 'The server name is saved.')
        s.expect('B\'s name on disk', kvx_value('server_name'), 'Name from B')
        # A's undo of its rename meets B's rename since: A is told so, and
        # may go back to the name before its own, B's going with it.
        in_tab(tab_a)
        s.expected_failures |= {('revert', 5407)}
        s.wait('A lists its rename newest', lambda: plain(changes_shown(s)[0]) ==
               'Server name changed from “Name from A” to “Name from A, again”.')
        s.press(change_buttons(s, 0)[0])
        s.wait('A asks to undo it', s.el('confirm').is_displayed)
        s.press(s.button('confirm', 'Undo change'))
        theirs = 'Server name changed from “Name from A, again” to “Name from B”.'
        s.wait('told what B changed since, and offered going back over it', lambda: asked(s) == [
            'Changed again since – go back to before this change?',
            f'What this change did was changed again later:\n• {s.items("change-list")[0]}: {theirs}\n\n'
            'Instead, all the settings can go back to how they were before it:\n'
            '• The server name goes back to “Name from A”.'])
        s.expect('the section says why', s.text('history-status'),
                 'This change cannot be undone on its own: what it changed was changed again later.')
        s.looks_right('with the offer to go back', 'changed-again-en', whole=False)
        s.press(s.button('confirm', 'Go back'))
        s.status_says('history-status', 'The earlier settings are back.')
        s.expect('the name before A\'s, B\'s gone with it', kvx_value('server_name'), 'Name from A')
        in_tab(tab_b)

        save_name_in_a('Name from A, once more')
        s.retype('server-name', 'Name from B, unsaved').send_keys(Keys.ENTER)
        s.wait('B asks once more', s.el('confirm').is_displayed)
        s.el('confirm').send_keys(Keys.ESCAPE)
        s.status_says('name-status', 'Not saved: this was changed in another window meanwhile.')
        s.expect('what B typed stays, not saved, with Try again',
                 [s.el('server-name').get_attribute('value'), s.not_saved('name-form')[0]],
                 ['Name from B, unsaved', KEPT])
        s.expect('A\'s name on disk', kvx_value('server_name'), 'Name from A, once more')

        s.prefer_languages('ru-RU,ru')
        s.load()
        ru = catalogue('ru')
        save_name_in_a('Имя из окна A')
        s.retype('server-name', 'Имя из окна B').send_keys(Keys.ENTER)
        s.wait('B asks in Russian', s.el('confirm').is_displayed)
        s.expect('in its words', s.text('confirm-title'), ru['conflict.title'])
        s.looks_right('with the choice open in Russian', 'conflict-ru', whole=False)
        s.press(s.button('confirm', ru['conflict.mine']))
        s.status_says('name-status', ru['library.nameSaved'])
        s.network()
    finally:
        s.expected_failures = set()
        s.prefer_languages(ENGLISH)
        in_tab(tab_b)
        s.driver.close()
        in_tab(tab_a)
    s.load()
    s.retype('server-name', SERVER_NAME).send_keys(Keys.ENTER)
    s.status_says('name-status', 'The server name is saved.')
    Select(s.el('language')).select_by_visible_text(language_name(language))
    Select(s.el('interface')).select_by_value({'eth0': 'LAN1', 'eth1': 'LAN2'}.get(interface, 'Auto'))
    s.press(s.el('save-advanced'))
    s.status_says('advanced-status', 'The advanced settings are saved.')
    s.network()


def finished_scan_on_disk():
    """DBINFO as a scan that finished writes it."""
    with open(os.path.join(KVX, 'DBINFO'), 'w') as f:
        f.write('1714557600\n1290\n356\n97\n')


def new_states_look_right(s):
    """Screenshots, in English and Russian, light and dark, 1280 and 390 px,
    of a failed save that keeps its value, a scan running beside the last
    counts, and the restart bar (one line on a phone)."""
    seconds = os.path.join(ROOT, 'etc/fake-scan-seconds')
    with open(seconds) as f:
        usual = f.read()
    with open(seconds, 'w') as f:
        f.write('120\n')
    s.expected_failures = {('set', 5006)}
    try:
        for lang, accept, name in (('en', ENGLISH, 'Attic NAS'), ('ru', 'ru-RU,ru', 'Медиасервер на чердаке')):
            finished_scan_on_disk()
            s.prefer_languages(accept)
            s.load()
            before = unwritable_folder()
            try:
                s.retype('server-name', name).send_keys(Keys.ENTER)
                s.wait(f'the save fails, {lang}', lambda: s.not_saved('name-form') is not None)
            finally:
                os.chmod(KVX, before)
            s.press(s.el('rescan'))
            s.wait(f'the scan runs, {lang}', lambda: s.el('counts').get_attribute('aria-busy') == 'true')
            s.expect(f'beside the last counts, {lang}', s.text('count-music'), '1 290' if lang == 'ru' else '1,290')
            for scheme in ('light', 'dark'):
                s.color_scheme(scheme)
                s.no_axe_violations(f'with a failed save and a scan running, {lang}, {scheme}')
                for width in (1280, 390):
                    s.screenshot(f'settings-page-states-{lang}-{width}-{scheme}.png', width)
            s.color_scheme('light')
            s.retype('server-name', SERVER_NAME)
            stop_scanner()
            s.wait(f'the scan ends, {lang}', lambda: s.el('counts').get_attribute('aria-busy') == 'false', seconds=15)
    finally:
        with open(seconds, 'w') as f:
            f.write(usual)
    s.prefer_languages(ENGLISH)
    s.load()
    s.network()
    s.expected_failures = set()


def a_read_only_volume_holds_saving_back(s):
    """A save that meets a volume gone read-only says so on top and holds
    back every saving control, until the volume is writable again; a page
    opened meanwhile says so from the start."""
    if os.environ.get('OWN_MOUNTS') != '1':
        print('skipped: a read-only volume needs root in a mount namespace of its own', flush=True)
        return
    s.expected_failures = {('set', 5006), ('check_volume', 5051)}
    saving = lambda: [c.is_enabled() for c in s.driver.find_elements(By.CSS_SELECTOR, '[data-saves]')]
    subprocess.run(['mount', '--bind', APP, APP], check=True)
    try:
        subprocess.run(['mount', '-o', 'remount,bind,ro', APP], check=True)
        s.retype('server-name', 'On a read-only volume').send_keys(Keys.ENTER)
        s.wait('the warning on top', lambda: s.el('read-only').is_displayed())
        s.expect('its words', s.text('read-only'), 'The app is installed on a read-only volume, so nothing can be '
                 'saved. Make the volume writable on the NAS; saving comes back here as soon as it is.')
        s.expect('every saving control held back, the name kept',
                 [set(saving()), s.el('server-name').get_attribute('value')], [{False}, 'On a read-only volume'])
        s.retype('server-name', SERVER_NAME)
        for lang, accept in (('en', ENGLISH), ('ru', 'ru-RU,ru')):
            s.prefer_languages(accept)
            s.load()
            s.expect(f'a page opened meanwhile says so from the start, {lang}',
                     [s.el('read-only').is_displayed(), set(saving())], [True, {False}])
            for scheme in ('light', 'dark'):
                s.color_scheme(scheme)
                s.no_axe_violations(f'on a read-only volume, {lang}, {scheme}')
                for width in (1280, 390):
                    s.screenshot(f'settings-page-read-only-{lang}-{width}-{scheme}.png', width)
            s.color_scheme('light')
    finally:
        subprocess.run(['umount', APP], check=True)
    s.wait('writable again, the warning goes and saving comes back',
           lambda: not s.el('read-only').is_displayed() and set(saving()) == {True}, seconds=30)
    s.prefer_languages(ENGLISH)
    s.load()
    s.network()
    s.expected_failures = set()


def media_server_pid():
    with open(os.path.join(ROOT, 'tmp/media-server.pid')) as f:
        return f.read().strip()


def restarts(s):
    """A restart asked from the bar is confirmed once serverstatus finds the
    media server running again (another process, started later) and
    answering, naming what took effect; one asked in Russian from the
    Service section, with nothing waiting, says only that it is back."""
    log = os.path.join(ROOT, 'tmp/start-stop.log')
    running = media_server_pid()
    s.load()
    s.expect('what waits is still said after a reload', s.text('waiting-text'),
             'The media server uses these changes after a restart: '
             'server name, advanced settings, and blocked devices.')
    s.press(s.el('waiting-restart'))
    s.expect('restarting is confirmed in the usual style', s.el('confirm-yes').get_attribute('class'), 'primary')
    s.confirm('Restart')
    s.status_says('waiting-text', 'The media server was asked to restart.')
    with open(log) as f:
        s.expect('the control script reloaded', f.read(), 'start\nreload\n')
    s.expect('focus on the way to close the bar', s.focused().accessible_name, 'Close')
    s.wait('the media server is back', lambda: s.text('waiting-text') ==
           'The media server is back, and these changes have taken effect: '
           'server name, advanced settings, and blocked devices.', seconds=30)
    s.expect('as another process of it', media_server_pid() != running, True)
    s.looks_right('with the restart confirmed', 'restarted-en')
    s.press(s.el('waiting-close'))
    s.expect('the bar is gone', s.el('waiting').is_displayed(), False)
    s.load()
    s.expect('and stays gone', s.el('waiting').is_displayed(), False)

    s.prefer_languages('ru-RU,ru')
    s.load()
    running = media_server_pid()
    s.press(s.el('restart'))
    s.confirm(catalogue('ru')['restart.yes'], cancel=catalogue('ru')['common.cancel'])
    s.wait('the media server is back, in Russian', lambda: s.text('service-status') ==
           catalogue('ru')['restart.back'], seconds=30)
    s.expect('as another process of it again', media_server_pid() != running, True)
    s.looks_right('with the restart confirmed in Russian', 'restarted-ru')
    s.prefer_languages(ENGLISH)
    s.load()
    s.network()


def an_expired_session_says_sign_in(s, sid):
    path = os.path.join(ROOT, 'var/run/nas/sessions', sid)
    with open(path) as f:
        text = f.read()
    with open(path, 'w') as f:
        f.write(re.sub(r'^expires=.*$', 'expires=1', text, flags=re.M))
    s.expected_failures = {('set', 5000), ('get', 5000), ('checkscanning', 5000)}
    s.retype('server-name', 'Too late').send_keys(Keys.ENTER)
    s.wait('the sign-in message on top', lambda: s.el('session-ended').is_displayed())
    s.expect('its words', s.text('session-ended'),
             'Your session has ended, so nothing more can be saved. Sign in to the NAS again')
    link = s.el('session-ended').find_element(By.TAG_NAME, 'a')
    s.expect('its link to the NAS', (link.text, link.get_attribute('href')), ('Sign in to the NAS again', BASE + '/'))
    page = s.driver.find_element(By.TAG_NAME, 'body').text
    s.expect('said once', page.count('session has ended'), 1)
    s.expect('nothing left to send', [c.get_attribute('id') for c in s.driver.find_elements(
        By.CSS_SELECTOR, 'main :is(button, input, select)') if c.is_enabled()], [])
    s.expect('KVX.conf keeps the name', kvx_value('server_name'), SERVER_NAME)
    s.network()


def main():
    seed_folders()
    story = Story()
    steps = [sees_every_section, looks_right_in_five_languages, follows_the_browsers_languages,
             missing_texts_show_in_english, remembers_the_chosen_language,
             everything_has_a_name_and_a_keyboard_path, renames_the_server, the_language_switch_asks_first,
             adds_changes_and_deletes_a_folder, refused_delete_shows_what_the_nas_holds,
             busy_files_keep_what_was_typed, blocks_and_allows_devices,
             changes_language_and_interface, an_unwritable_folder_keeps_every_change,
             a_hung_web_server_is_given_up, scans_the_library, undoes_and_goes_back, saves_only_what_changed,
             clears_the_device_list,
             two_windows, phone_and_focus,
             new_states_look_right, a_read_only_volume_holds_saving_back, restarts]
    failed = 0
    try:
        sid = sign_in(story)
        for step in steps:
            step(story)
        notices_a_scan_started_elsewhere(story, sid)
        an_expired_session_says_sign_in(story, sid)
        errors = story.console_errors()
        story.expect('no error in the console', errors, [])
    except Exception as error:  # a browser fault fails the test as well
        failed = 1
        kind = '' if isinstance(error, AssertionError) else f'{type(error).__name__}: '
        print(f'FAIL: {kind}{error}', flush=True)
        try:
            story.screenshot('settings-page-failure.png', 1280)
            for entry in story.console_errors():
                print(f'console: {entry["message"]}')
        except Exception as problem:  # the browser may be gone
            print(f'no failure screenshot: {problem}')
    finally:
        story.close()
    print(f'{story.passed} passed, {failed} failed')
    return failed


if __name__ == '__main__':
    sys.exit(main())
