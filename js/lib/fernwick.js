// The script side of the Fernwick host: elements, function components with hooks, and a small
// renderer that turns them into host views (View, Text, Button, TextInput, ScrollView, Image).
//
//   var h = Fernwick.h;
//   function Counter() {
//     var state = Fernwick.useState(0);
//     return h(Fernwick.View, { style: { padding: 8 } },
//       h(Fernwick.Text, null, 'Pressed ', state[0], ' times'),
//       h(Fernwick.Button, { title: 'Press', onPress: function () { state[1](state[0] + 1); } }));
//   }
//   AppRegistry.registerComponent('Fernwick', function () { return Counter; });
var Fernwick = (function (global) {
  'use strict';
  var native = global.__fernwickNative;

  function flatten(child, out) {
    if (Array.isArray(child)) {
      for (var i = 0; i < child.length; i++) flatten(child[i], out);
    } else if (child !== null && child !== undefined && child !== false && child !== true) {
      out.push(child);
    }
  }

  function h(type, props) {
    var children = [];
    for (var i = 2; i < arguments.length; i++) flatten(arguments[i], children);
    var ownProps = Object.assign({}, props || {});
    var key = ownProps.key !== undefined && ownProps.key !== null ? String(ownProps.key) : null;
    delete ownProps.key;
    if (children.length) ownProps.children = children;
    return { type: type, props: ownProps, key: key };
  }

  // ---- host operations, sent to the native side in one batch per render
  var operations = [];
  var handlers = {};
  var nextTag = 1;

  function commit() {
    if (operations.length === 0) return;
    var batch = operations;
    operations = [];
    native.commitViews(batch);
  }

  function flattenStyle(style) {
    if (!style) return undefined;
    if (Array.isArray(style)) {
      var merged = {};
      for (var i = 0; i < style.length; i++) Object.assign(merged, flattenStyle(style[i]));
      return merged;
    }
    return style;
  }

  function textOf(children) {
    var parts = [];
    (function collect(list) {
      for (var i = 0; i < list.length; i++) {
        var child = list[i];
        if (typeof child === 'string' || typeof child === 'number') parts.push(String(child));
        else if (child && child.props && child.props.children) collect(child.props.children);
      }
    })(children || []);
    return parts.join('');
  }

  function hostProps(type, props) {
    var out = {};
    var style = flattenStyle(props.style);
    if (style) out.style = style;
    if (props.testID !== undefined) out.testID = String(props.testID);
    if (type === 'Text') out.text = textOf(props.children);
    if (type === 'Button') {
      out.title = props.title === undefined ? '' : String(props.title);
      out.disabled = !!props.disabled;
    }
    if (type === 'TextInput') {
      if (props.value !== undefined) out.value = String(props.value);
      if (props.placeholder !== undefined) out.placeholder = String(props.placeholder);
    }
    if (type === 'Image' && props.source !== undefined) {
      out.source = typeof props.source === 'string' ? props.source : props.source && props.source.uri;
    }
    return out;
  }

  function eventHandlers(props) {
    return {
      press: props.onPress,
      changeText: props.onChangeText,
      submitEditing: props.onSubmitEditing,
    };
  }

  // Children that become instances: strings outside a Text become Text views of their own.
  function childElements(type, props) {
    if (type === 'Text') return [];
    var children = props.children || [];
    return children.map(function (child) {
      return typeof child === 'string' || typeof child === 'number' ? h('Text', null, String(child)) : child;
    });
  }

  // ---- instances
  var current = null; // the component instance being rendered
  var pendingEffects = [];

  function sameKind(instance, element) {
    return instance.type === element.type && instance.key === element.key;
  }

  function hostTags(instance) {
    if (!instance) return [];
    if (instance.kind === 'host') return [instance.tag];
    return hostTags(instance.child);
  }

  function mount(element) {
    if (element === null || element === undefined) return null;
    if (typeof element.type === 'function') {
      var component = { kind: 'component', type: element.type, key: element.key, props: element.props, hooks: [], child: null };
      renderComponent(component);
      return component;
    }
    var type = String(element.type);
    var tag = nextTag++;
    operations.push(['create', tag, type, hostProps(type, element.props)]);
    handlers[tag] = eventHandlers(element.props);
    var children = childElements(type, element.props).map(mount).filter(Boolean);
    var instance = { kind: 'host', type: element.type, key: element.key, tag: tag, props: element.props, children: children };
    var tags = [].concat.apply([], children.map(hostTags));
    if (tags.length) operations.push(['children', tag, tags]);
    instance.childTags = JSON.stringify(tags);
    return instance;
  }

  function unmount(instance) {
    if (!instance) return;
    if (instance.kind === 'component') {
      instance.unmounted = true;
      instance.hooks.forEach(function (hook) {
        if (hook && typeof hook.cleanup === 'function') hook.cleanup();
      });
      unmount(instance.child);
      return;
    }
    (function forget(node) {
      if (!node) return;
      if (node.kind === 'host') {
        delete handlers[node.tag];
        node.children.forEach(forget);
      } else {
        forget(node.child);
      }
    })(instance);
    operations.push(['remove', instance.tag]);
  }

  function reconcile(instance, element) {
    if (instance && element && sameKind(instance, element)) {
      update(instance, element);
      return instance;
    }
    if (instance) unmount(instance);
    return mount(element);
  }

  function renderComponent(component) {
    var previous = current;
    current = { component: component, hook: 0 };
    var output;
    try {
      output = component.type(component.props);
    } finally {
      current = previous;
    }
    component.child = reconcile(component.child, output === undefined ? null : output);
  }

  function update(instance, element) {
    if (instance.kind === 'component') {
      instance.props = element.props;
      renderComponent(instance);
      return;
    }
    var type = String(instance.type);
    var before = JSON.stringify(hostProps(type, instance.props));
    var after = hostProps(type, element.props);
    if (JSON.stringify(after) !== before) operations.push(['update', instance.tag, after]);
    instance.props = element.props;
    handlers[instance.tag] = eventHandlers(element.props);

    var old = instance.children;
    var oldByKey = {};
    old.forEach(function (child, index) {
      if (child.key !== null) oldByKey[child.key] = child;
      else oldByKey['#' + index] = child;
    });
    var used = [];
    var next = childElements(type, element.props).map(function (childElement, index) {
      if (childElement === null || childElement === undefined) return null;
      var match = oldByKey[childElement.key !== null ? childElement.key : '#' + index];
      if (match && sameKind(match, childElement)) {
        used.push(match);
        update(match, childElement);
        return match;
      }
      return mount(childElement);
    }).filter(Boolean);
    old.forEach(function (child) {
      if (used.indexOf(child) < 0) unmount(child);
    });
    instance.children = next;
    var tags = JSON.stringify([].concat.apply([], next.map(hostTags)));
    if (tags !== instance.childTags) {
      operations.push(['children', instance.tag, JSON.parse(tags)]);
      instance.childTags = tags;
    }
  }

  // ---- hooks
  function hookSlot() {
    if (!current) throw new Error('Hooks can only be called while a component renders');
    var index = current.hook++;
    return { component: current.component, index: index };
  }

  function useState(initial) {
    var slot = hookSlot();
    var hooks = slot.component.hooks;
    if (hooks.length <= slot.index) {
      var hook = { value: typeof initial === 'function' ? initial() : initial };
      hook.set = function (next) {
        var value = typeof next === 'function' ? next(hook.value) : next;
        if (Object.is(value, hook.value) || slot.component.unmounted) return;
        hook.value = value;
        scheduleRender();
      };
      hooks[slot.index] = hook;
    }
    return [hooks[slot.index].value, hooks[slot.index].set];
  }

  function depsChanged(previous, next) {
    if (!previous || !next) return true;
    if (previous.length !== next.length) return true;
    for (var i = 0; i < next.length; i++) if (!Object.is(previous[i], next[i])) return true;
    return false;
  }

  function useEffect(effect, deps) {
    var slot = hookSlot();
    var hooks = slot.component.hooks;
    var hook = hooks[slot.index] || (hooks[slot.index] = { deps: undefined, cleanup: undefined });
    if (depsChanged(hook.deps, deps)) {
      hook.deps = deps;
      pendingEffects.push(function () {
        if (typeof hook.cleanup === 'function') hook.cleanup();
        hook.cleanup = effect();
      });
    }
  }

  function useRef(initial) {
    var slot = hookSlot();
    var hooks = slot.component.hooks;
    if (hooks.length <= slot.index) hooks[slot.index] = { current: initial };
    return hooks[slot.index];
  }

  // ---- the root
  var root = null; // { element, instance, containerTag }
  var renderScheduled = false;

  function runEffects() {
    var effects = pendingEffects;
    pendingEffects = [];
    effects.forEach(function (effect) {
      try {
        effect();
      } catch (e) {
        global.reportError(e);
      }
    });
  }

  function renderRoot() {
    renderScheduled = false;
    if (!root) return;
    try {
      var instance = reconcile(root.instance, root.element);
      root.instance = instance;
      var tags = JSON.stringify(hostTags(instance));
      if (tags !== root.childTags) {
        operations.push(['children', root.containerTag, JSON.parse(tags)]);
        root.childTags = tags;
      }
      commit();
    } catch (e) {
      operations = [];
      global.reportError(e);
    }
    runEffects();
  }

  function scheduleRender() {
    if (renderScheduled) return;
    renderScheduled = true;
    global.queueMicrotask(renderRoot);
  }

  function mountRoot(component, props) {
    var containerTag = nextTag++;
    operations.push(['create', containerTag, 'View', { style: { flex: 1 } }]);
    operations.push(['root', containerTag]);
    root = { element: h(component, props), instance: null, containerTag: containerTag, childTags: '[]' };
    renderRoot();
  }

  global.__fernwickEventHandler = function (tag, name, payload) {
    var handler = handlers[tag] && handlers[tag][name];
    if (typeof handler !== 'function') return;
    try {
      if (name === 'changeText') handler(payload.text);
      else if (name === 'submitEditing') handler({ nativeEvent: { text: payload.text } });
      else handler({ nativeEvent: payload });
    } catch (e) {
      global.reportError(e);
    }
  };

  var components = {};
  global.AppRegistry = {
    registerComponent: function (name, provider) {
      components[name] = provider;
      return name;
    },
    runApplication: function (name, parameters) {
      var provider = components[name];
      if (!provider) {
        console.error('No root component is registered under the name "' + name + '"');
        return;
      }
      mountRoot(provider(), (parameters && parameters.initialProps) || {});
    },
  };

  return {
    h: h,
    useState: useState,
    useEffect: useEffect,
    useRef: useRef,
    View: 'View',
    Text: 'Text',
    Button: 'Button',
    TextInput: 'TextInput',
    ScrollView: 'ScrollView',
    Image: 'Image',
  };
})(globalThis);
