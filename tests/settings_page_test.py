"""The settings page as a person uses it: headless Chromium, driven with the
keyboard where a person would type, through lighttpd and the real program on
a fresh sample NAS. After each change it reads the files on disk.

Usage: settings_page_test.py BASE_URL SIGNIN_PATH NAS_ROOT SHOT_DIR PID_FILE
Run by settings_page_test.sh, which starts and stops the web server.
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
import urllib.parse
import zoneinfo

from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select, WebDriverWait

BASE, SIGNIN, ROOT, SHOTS, PID_FILE = sys.argv[1:6]
KVX = os.path.join(ROOT, 'usr/local/Parcelyard/tallowcast/kvx')
PROGRAM = '/cgi-bin/tallowcast.cgi'
# The page shows times in the browser's zone; one away from UTC shows that.
ZONE = 'Europe/Berlin'
CHROMIUM_FLAGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic',
                  '--no-first-run', '--disable-background-networking',
                  '--disable-component-update', '--disable-sync']
SERVER_NAME = 'Dachboden-NAS & Co. + 100% = ; ö'
NEW_FOLDER = ('Hörbücher; 50% = Kinder', '/Music/Rock & Roll + Jazz')
RENAMED_FOLDER = ('Hörspiele', '/Music/Hörspiele')
SEEDED = ['Live 1', 'Live 2', 'Live 3']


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
        options.set_capability('goog:loggingPrefs', {'browser': 'ALL', 'performance': 'ALL'})
        self.service = Service('/usr/bin/chromedriver', env={**os.environ, 'TZ': 'UTC'})
        self.service.start()
        with open(PID_FILE, 'a') as f:
            f.write(f'{self.service.process.pid}\n')
        self.driver = webdriver.Chrome(service=self.service, options=options)
        self.driver.execute_cdp_cmd('Emulation.setTimezoneOverride', {'timezoneId': ZONE})
        self.driver.execute_cdp_cmd('Network.enable', {})
        self.requests = {}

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
        try:
            result = WebDriverWait(self.driver, seconds, poll_frequency=0.1).until(
                lambda d: condition())
        except TimeoutException:
            raise AssertionError(f'{what}: not seen within {seconds} s') from None
        self.ok(what)
        return result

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
            if b.accessible_name == name:
                return b
        raise AssertionError(f'no button "{name}" in #{scope_id}')

    def confirm(self, yes):
        dialog = self.el('confirm')
        self.wait('the confirmation dialog opens', dialog.is_displayed)
        self.expect('the dialog focuses Cancel first',
                    self.driver.switch_to.active_element.text, 'Cancel')
        self.press(self.button('confirm', yes))
        self.wait('the dialog closes', lambda: not dialog.is_displayed())

    def network(self):
        """Checks every request since the last call: each must have
        answered, with success unless the step expected that failure."""
        entries = self.driver.get_log('performance')
        answers = []
        for entry in entries:
            message = json.loads(entry['message'])['message']
            params = message.get('params', {})
            method = message.get('method')
            if method == 'Network.requestWillBeSent':
                self.requests[params['requestId']] = params['request']
            elif method == 'Network.loadingFailed':
                url = self.requests.get(params['requestId'], {}).get('url', '?')
                raise AssertionError(f'request failed: {url}: {params.get("errorText")}')
            elif method == 'Network.responseReceived':
                response = params['response']
                if response['status'] >= 400 and '/cgi-bin/nas-signin.cgi' not in response['url']:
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
        return [e for e in self.driver.get_log('browser') if e['level'] == 'SEVERE']

    def screenshot(self, name, width):
        """A full-page screenshot at `width` CSS pixels."""
        cdp = self.driver.execute_cdp_cmd
        self.driver.execute_script('document.activeElement.blur()')
        cdp('Emulation.setDeviceMetricsOverride',
            {'width': width, 'height': 900, 'deviceScaleFactor': 1, 'mobile': width < 600})
        height = self.driver.execute_script('return document.documentElement.scrollHeight')
        cdp('Emulation.setDeviceMetricsOverride',
            {'width': width, 'height': height, 'deviceScaleFactor': 1, 'mobile': width < 600})
        shot = cdp('Page.captureScreenshot', {'format': 'png', 'captureBeyondViewport': True})
        cdp('Emulation.clearDeviceMetricsOverride', {})
        path = os.path.join(SHOTS, name)
        with open(path, 'wb') as f:
            f.write(base64.b64decode(shot['data']))
        print(f'screenshot: {path}', flush=True)


def shown_time(seconds):
    """A time as the page shows it on the sample NAS: DateFormat 2
    (MM/DD/YYYY) and TimeFormat 1 (12 hours), in the browser's zone."""
    t = datetime.datetime.fromtimestamp(seconds, zoneinfo.ZoneInfo(ZONE))
    return f'{t:%m/%d/%Y} {t.hour % 12 or 12}:{t:%M} {"AM" if t.hour < 12 else "PM"}'


def sign_in(s):
    d = s.driver
    d.get(BASE + SIGNIN)
    s.wait('the link opens the settings page', lambda: d.current_url == BASE + '/tallowcast/')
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
    d.get(BASE + '/tallowcast/')
    return cookie['value']


def sees_every_section(s):
    s.wait('the server name', lambda: s.el('server-name').get_attribute('value') == 'Living room NAS')
    s.expect('the last scan', s.text('last-scan'), shown_time(1714557600))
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
    s.status_says('library-status', 'The server name is saved.')
    s.expect('KVX.conf holds the new name', kvx_value('server_name'), SERVER_NAME)
    s.expect('the field shows it', s.el('server-name').get_attribute('value'), SERVER_NAME)
    s.network()


def adds_changes_and_deletes_a_folder(s):
    shares_before = disk('SHARE.conf')
    s.expected_failures = {('checkname', 5008), ('checkpath', 5008)}
    s.retype('folder-name', 'Jazz')
    s.wait('a taken name is shown while typing',
           lambda: s.text('folder-name-check') == 'A shared folder has this name already.')
    s.expect('the field is marked', s.el('folder-name').get_attribute('aria-invalid'), 'true')
    s.retype('folder-path', '/Music/Jazz/')
    s.wait('a taken path too, however it is written',
           lambda: s.text('folder-path-check') == 'This path is shared already.')
    s.press(s.el('folder-submit'))
    s.status_says('folders-status', 'Not sent')
    s.expect('nothing sent, nothing written', disk('SHARE.conf'), shares_before)
    s.network()
    s.expected_failures = set()

    name, path = NEW_FOLDER
    s.retype('folder-name', name)
    s.wait('a free name', lambda: s.text('folder-name-check') == 'This name is free.')
    s.retype('folder-path', path)
    s.wait('a free path', lambda: s.text('folder-path-check') == 'This path is free.')
    s.press(s.el('folder-submit'))
    s.status_says('folders-status', f'Saved “{name}” at {path}.')
    s.expect('SHARE.conf gains the name', disk('SHARE.conf'), shares_before + name + '\n')
    s.expect('KVX.conf gains the path', kvx_value('folders').endswith(
        '/volume1/Music/Live 3,/volume1/Music/Rock & Roll + Jazz,'), True)
    s.expect('the list shows the last page with it', s.items('folder-list'), ['Live 3', name])

    s.press(s.button('folder-list', f'Change {name}'))
    s.expect('the form changes the folder', s.text('folder-form-title'), f'Change the folder “{name}”')
    s.expect('focus in the name field', s.driver.switch_to.active_element.get_attribute('id'), 'folder-name')
    new_name, new_path = RENAMED_FOLDER
    s.retype('folder-name', new_name)
    s.retype('folder-path', new_path).send_keys(Keys.ENTER)
    s.status_says('folders-status', f'Saved “{new_name}” at {new_path}.')
    s.expect('SHARE.conf holds the new name', disk('SHARE.conf'), shares_before + new_name + '\n')
    s.expect('KVX.conf holds the new path', kvx_value('folders').endswith(
        '/volume1/Music/Live 3,/volume1/Music/H\\u00F6rspiele,'), True)

    s.press(s.button('folder-list', f'Delete {new_name}'))
    s.confirm('Delete folder')
    s.status_says('folders-status', f'Deleted “{new_name}”.')
    s.expect('SHARE.conf as before', disk('SHARE.conf'), shares_before)
    s.expect('KVX.conf without the path', kvx_value('folders').endswith('/volume1/Music/Live 3,'), True)
    s.network()


def refused_delete_shows_what_the_nas_holds(s):
    """Another window left one folder; this one still lists several. The
    NAS refuses to delete the last one, and the list then shows it."""
    conf, shares = disk('KVX.conf'), disk('SHARE.conf')
    with open(os.path.join(KVX, 'SHARE.conf'), 'w', encoding='utf-8') as f:
        f.write('Music\n')
    with open(os.path.join(KVX, 'KVX.conf'), 'w', encoding='utf-8') as f:
        f.write(re.sub(r'^folders = .*$', 'folders = /volume1/Music,', conf, flags=re.M))
    s.expected_failures = {('set', 5401)}
    s.press(s.button('folder-list', 'Delete Live 3'))
    s.confirm('Delete folder')
    s.status_says('folders-status', 'At least one shared folder must remain')
    s.wait('the list shows the one folder left', lambda: s.items('folder-list') == ['Music'])
    s.network()
    s.expected_failures = set()
    with open(os.path.join(KVX, 'KVX.conf'), 'w', encoding='utf-8') as f:
        f.write(conf)
    with open(os.path.join(KVX, 'SHARE.conf'), 'w', encoding='utf-8') as f:
        f.write(shares)


def busy_files_keep_the_saved_name(s):
    """While another process holds the settings lock, a save fails and the
    field goes back to the name the NAS holds."""
    lock = os.path.join(ROOT, 'var/lock/nas/usr_local_Parcelyard_tallowcast_kvx_KVX.conf.lock')
    with open(lock) as held:
        fcntl.flock(held, fcntl.LOCK_EX)
        s.expected_failures = {('set', 5006), ('get', 5006)}
        s.retype('server-name', 'Never saved').send_keys(Keys.ENTER)
        s.status_says('library-status', 'The settings files are busy or could not be read.')
        s.expect('the field shows the saved name', s.el('server-name').get_attribute('value'), SERVER_NAME)
    s.expect('KVX.conf keeps the name', kvx_value('server_name'), SERVER_NAME)
    s.network()
    s.expected_failures = set()


def blocks_and_allows_devices(s):
    s.press(s.el('device-0'))
    s.status_says('devices-pending', '1 change not saved yet.')
    s.press(s.el('save-devices'))
    s.status_says('renderers-status', 'Saved which devices are allowed.')
    s.expect('the TV is blocked on disk', kvx_value('ip_filter'), '192.168.1.31,192.168.1.20,')
    s.expect('its switch is off', s.el('device-0').is_selected(), False)
    s.network()

    s.press(s.el('device-0'))
    s.press(s.el('device-1'))
    s.status_says('devices-pending', '2 changes not saved yet.')
    s.press(s.el('save-devices'))
    s.status_says('renderers-status', 'Saved which devices are allowed.')
    sets = [r for r in s.network() if 'act=set' in s.requests[r].get('postData', '')]
    s.expect('both changes go in one request', len(sets), 1)
    s.expect('the TV allowed and the speaker too', kvx_value('ip_filter'), '')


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
    s.expect('the language shown', Select(s.el('language')).first_selected_option.text, '日本語')
    s.network()


def scans_the_library(s):
    before = int(time.time())
    s.press(s.el('rescan'))
    s.wait('the scan is shown running', lambda: s.el('scan-running').is_displayed())
    s.wait('DBINFO holds the scan time', lambda: int(disk('DBINFO').split('\n')[0]) >= before)
    stamp = int(disk('DBINFO').split('\n')[0])
    s.wait('the scan is shown ended', lambda: not s.el('scan-running').is_displayed(), seconds=30)
    s.status_says('library-status', 'The library scan has finished.')
    s.expect('the new time and counts', [s.text('last-scan'), s.text('count-music')],
             [shown_time(stamp), '1,290'])
    s.network()


def clears_the_device_list(s):
    s.press(s.el('clear-devices'))
    s.confirm('Clear list')
    s.status_says('renderers-status', 'The list of devices is cleared.')
    s.expect('IPFILETER is empty', os.path.getsize(os.path.join(ROOT, 'tmp/IPFILETER')), 0)
    s.expect('no devices listed', s.text('device-list'), 'No devices met yet.')
    s.network()


def restarts(s):
    log = os.path.join(ROOT, 'usr/local/Parcelyard/tallowcast/CONTROL/start-stop.log')
    s.press(s.el('restart'))
    s.confirm('Restart')
    s.status_says('service-status', 'The media server has restarted.')
    with open(log) as f:
        s.expect('the control script reloaded', f.read(), 'reload\n')
    s.network()


def an_expired_session_says_sign_in(s, sid):
    path = os.path.join(ROOT, 'var/run/nas/sessions', sid)
    with open(path) as f:
        text = f.read()
    with open(path, 'w') as f:
        f.write(re.sub(r'^expires=.*$', 'expires=1', text, flags=re.M))
    s.expected_failures = {('set', 5000), ('get', 5000)}
    s.retype('server-name', 'Too late').send_keys(Keys.ENTER)
    s.wait('the sign-in message on top', lambda: s.el('session-ended').is_displayed())
    s.expect('its words', s.text('session-ended'),
             'Your session has ended. Sign in to the NAS again, then reopen this page.')
    s.expect('KVX.conf keeps the name', kvx_value('server_name'), SERVER_NAME)
    s.network()


def main():
    seed_folders()
    story = Story()
    steps = [sees_every_section, everything_has_a_name_and_a_keyboard_path, renames_the_server,
             adds_changes_and_deletes_a_folder, refused_delete_shows_what_the_nas_holds,
             busy_files_keep_the_saved_name, blocks_and_allows_devices,
             changes_language_and_interface, scans_the_library, clears_the_device_list, restarts]
    failed = 0
    try:
        sid = sign_in(story)
        for step in steps:
            step(story)
            if step is sees_every_section:
                story.screenshot('settings-page-1280.png', 1280)
                story.screenshot('settings-page-390.png', 390)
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
